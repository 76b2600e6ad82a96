// The search index's compact encodings of numbers, scores and postings.
#include "output/searchencode.h"

#include <algorithm>
#include <cmath>

namespace brindlemap {

namespace {

constexpr uint32_t kTerminal = 45;  // digits below end a varint

struct Digits {
  char digit[kSearchRadix] = {};
  Digits() {
    size_t n = 0;
    for (char c = '!'; c <= '~'; ++c) {
      if (c == '"' || c == '\\' || c == '|' || c == '~') continue;
      digit[n++] = c;
    }
  }
};

const Digits& digits() {
  static const Digits table;
  return table;
}

}  // namespace

char searchdigit(uint32_t v) { return digits().digit[v]; }

void appendsearchvarint(std::string& out, uint32_t n) {
  while (n >= kTerminal) {
    out += searchdigit(kTerminal + n % (kSearchRadix - kTerminal));
    n /= kSearchRadix - kTerminal;
  }
  out += searchdigit(n);
}

uint32_t searchlevel(double score) {
  if (!(score > 1)) return 0;
  const long level = std::lround(std::log(score) / std::log(kSearchLevelStep));
  return static_cast<uint32_t>(std::min<long>(level, kSearchLevels - 1));
}

void appendsearchpostings(std::string& out, const std::vector<std::pair<uint32_t, uint32_t>>& docs,
                          bool common) {
  if (common) out += '~';
  std::string flat;
  uint32_t last = 0;
  for (const auto& [doc, level] : docs) {
    appendsearchvarint(flat, doc - last);
    flat += searchdigit(level);
    last = doc;
  }
  // By level: a word's documents often share a few levels, and then a step costs less than a
  // level per document.
  std::vector<std::pair<uint32_t, uint32_t>> bylevel;
  bylevel.reserve(docs.size());
  for (const auto& [doc, level] : docs) bylevel.emplace_back(kSearchLevels - 1 - level, doc);
  std::stable_sort(bylevel.begin(), bylevel.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string grouped = "|";
  for (size_t i = 0; i < bylevel.size();) {
    size_t end = i;
    while (end < bylevel.size() && bylevel[end].first == bylevel[i].first) ++end;
    grouped += searchdigit(kSearchLevels - 1 - bylevel[i].first);
    appendsearchvarint(grouped, static_cast<uint32_t>(end - i));
    last = 0;
    for (; i < end; ++i) {
      appendsearchvarint(grouped, bylevel[i].second - last);
      last = bylevel[i].second;
    }
    if (grouped.size() > flat.size()) break;  // the flat form wins already
  }
  out += grouped.size() < flat.size() ? grouped : flat;
}

void appendsearchword(std::string& out, std::string_view previous, std::string_view word) {
  size_t same = 0;
  uint32_t units = 0;
  // Whole characters only, counted as the script's strings count them.
  for (size_t i = 0; i < previous.size() && i < word.size() && previous[i] == word[i];) {
    const unsigned char lead = static_cast<unsigned char>(word[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (word.compare(i, length, previous.substr(i, length)) != 0 || i + length > word.size()) break;
    const uint32_t more = length == 4 ? 2 : 1;
    if (units + more > kSearchRadix - 1) break;
    i += length;
    units += more;
    same = i;
  }
  out += searchdigit(units);
  out.append(word.substr(same));
}

std::string_view searchseparator(std::string_view previous, std::string_view next) {
  size_t same = 0;
  while (same < previous.size() && same < next.size() && previous[same] == next[same]) ++same;
  // One character past the shared start: a differing byte, or one beyond all of previous.
  size_t end = std::min(next.size(), same + 1);
  while (end < next.size() && (static_cast<unsigned char>(next[end]) & 0xC0) == 0x80) ++end;
  return next.substr(0, end);
}

}  // namespace brindlemap
