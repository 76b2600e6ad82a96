// Name patterns: the default "*.html" rule, --include and --exclude.
#include "collect/namepattern.h"

#include <fnmatch.h>

#include <cstring>

#include "collect/metascan.h"

namespace brindlemap {

bool NamePatterns::matches(const char* name) const {
  // The directory itself and its parent are no documents, whatever a pattern says ('.*').
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  bool listed = false;
  if (include.empty()) {
    // Shell globbing of "*.html" with the suffix in any letter case: a leading dot is never
    // matched by the star.
    size_t n = std::strlen(name);
    listed = n > 5 && name[0] != '.' && metanameequals(name + n - 5, ".html");
  } else {
    for (const std::string& pattern : include) {
      // As in the shell, only a pattern that spells the leading dot out reaches a dot name.
      if (name[0] == '.' && pattern[0] != '.') continue;
      if (fnmatch(pattern.c_str(), name, 0) == 0) {
        listed = true;
        break;
      }
    }
  }
  if (!listed) return false;
  for (const std::string& pattern : exclude) {
    if (fnmatch(pattern.c_str(), name, 0) == 0) return false;
  }
  return true;
}

bool NamePatterns::ownfile(std::string_view name) const {
  return brindlemap::ownfile(name, own);
}

bool ownfile(std::string_view name, const std::vector<std::string>& own) {
  for (const std::string& page : own) {
    if (name.substr(0, page.size()) != page) continue;
    const std::string_view rest = name.substr(page.size());
    if (rest.empty() || rest == ".bak" || rest == ".orig") return true;
  }
  return false;
}

std::string NamePatterns::label() const {
  if (include.empty()) return "*.html";
  std::string out;
  for (const std::string& pattern : include) {
    if (!out.empty()) out += ' ';
    out += pattern;
  }
  return out;
}

}  // namespace brindlemap
