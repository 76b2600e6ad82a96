// Word classes and folds, looked up in the generated tables.
#include "text/wordfold.h"

#include <algorithm>

namespace brindlemap {

int wordclass(char32_t cp) {
  const WordRun* end = kWordRuns + kWordRunCount;
  const WordRun* run = std::upper_bound(kWordRuns, end, cp, [](char32_t c, const WordRun& r) {
    return c < r.start;
  });
  return run == kWordRuns ? 0 : (run - 1)->kind;
}

void appendfolded(std::string& out, char32_t cp) {
  const WordFold* end = kWordFolds + kWordFoldCount;
  const WordFold* fold = std::lower_bound(kWordFolds, end, cp, [](const WordFold& f, char32_t c) {
    return f.cp < c;
  });
  if (fold != end && fold->cp == cp) {
    out += fold->folded;
  } else {
    appendutf8(out, cp);
  }
}

std::string foldedwords(std::string_view text) {
  std::string out;
  foldwords(text, [&](std::string_view word) {
    if (!out.empty()) out += ' ';
    out += word;
  });
  return out;
}

std::string joinedwords(std::string_view text) {
  std::string out;
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (size_t i = 0; i < text.size();) {
    // Only a stretch between white space that holds a '-', '/' or '_' can hold a joined word:
    // on to the start of the next one (most text has few).
    size_t join = i;
    while (join < text.size() && text[join] != '-' && text[join] != '/' && text[join] != '_') {
      ++join;
    }
    if (join == text.size()) break;
    for (size_t k = join; k > i; --k) {
      const char c = text[k - 1];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        i = k;
        break;
      }
    }
    // A run ends at white space or at a character outside words (a no-break space, a dash).
    size_t end = i;
    size_t next = text.size();
    while (end < text.size()) {
      const unsigned char b = static_cast<unsigned char>(text[end]);
      if (b < 0x80) {
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f') {
          next = end + 1;
          break;
        }
        ++end;
        continue;
      }
      const Utf8Char c = decodeutf8(text, end);
      if (!c.valid || wordclass(c.cp) == 0) {
        next = end + c.length;
        break;
      }
      end += c.length;
    }
    std::string_view run = text.substr(i, end - i);
    i = next;
    while (!run.empty() && !plain(run.front())) run.remove_prefix(1);
    while (!run.empty() && !plain(run.back())) run.remove_suffix(1);
    size_t joins = 0;
    bool joined = !run.empty();
    for (size_t k = 0; k < run.size() && joined; ++k) {
      if (plain(run[k])) continue;
      joined = (run[k] == '-' || run[k] == '/' || run[k] == '_') && plain(run[k - 1]) &&
               plain(run[k + 1]);
      ++joins;
    }
    if (!joined || joins == 0 || joins > 2) continue;
    std::string word;
    const size_t parts = foldwords(run, [&](std::string_view w) { word += w; });
    if (parts < 2 || parts > 3) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace brindlemap
