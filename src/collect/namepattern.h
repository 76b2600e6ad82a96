// Name patterns: which file names of a directory are documents to list.
#pragma once

#include <string>
#include <vector>

namespace brindlemap {

// The --include and --exclude patterns, matched with the shell's rules (fnmatch, no flags) on
// the bare file name. With no include pattern a name is a document when it ends in ".html" in
// any letter case. A name beginning with '.' is a document only when a pattern that begins with
// '.' includes it. A name any exclude pattern matches is never a document, and neither are
// "." and "..".
struct NamePatterns {
  std::vector<std::string> include;
  std::vector<std::string> exclude;

  // True when name is a document.
  bool matches(const char* name) const;
  // The text a listing failure is reported under: "*.html", or the include patterns joined
  // with a blank.
  std::string label() const;
};

}  // namespace brindlemap
