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

}  // namespace brindlemap
