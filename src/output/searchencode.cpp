// The search index's compact encodings of numbers, scores and postings.
#include "output/searchencode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace brindlemap {

namespace {

constexpr uint32_t kTerminal = 45;  // digits below end a varint
constexpr uint32_t kCarry = kSearchRadix - kTerminal;

constexpr std::array<char, kSearchRadix> kDigits = [] {
  std::array<char, kSearchRadix> digit{};
  size_t n = 0;
  for (char c = '!'; c <= '~'; ++c) {
    if (c == '"' || c == '\\' || c == '|' || c == '~') continue;
    digit[n++] = c;
  }
  return digit;
}();

// The digits n takes as a varint.
uint32_t varintsize(uint32_t n) {
  uint32_t size = 1;
  for (; n >= kTerminal; n /= kCarry) ++size;
  return size;
}

// The level as the formula gives it, a log per score: what the thresholds are found from.
uint32_t levelbylog(double score) {
  if (!(score > 1)) return 0;
  const long level = std::lround(std::log(score) / std::log(kSearchLevelStep));
  return static_cast<uint32_t>(std::min<long>(level, kSearchLevels - 1));
}

// A level is found by comparing, not by a log per posting. The formula only grows with the
// score, so a level is the number of thresholds (the least score of each level) a score
// reaches. Each threshold is found by halving the interval of the doubles' bit patterns (which
// order positive doubles as their values). Scores from 1 to 2^kSearchLevelTopExponent are then
// cut into buckets by their exponent and kSearchLevelMantissaBits of mantissa, each narrower
// than a level, so holding at most one threshold: a score's level is its bucket's first plus
// whether it reaches that threshold.
static_assert(1.0 + 1.0 / (1 << kSearchLevelMantissaBits) < kSearchLevelStep);

}  // namespace

std::array<SearchLevelBucket, kSearchLevelBuckets> searchlevelbuckets() {
  std::array<SearchLevelBucket, kSearchLevelBuckets> buckets;
  std::array<double, kSearchLevels + 1> least;
  least.fill(std::numeric_limits<double>::infinity());
  const uint64_t one = std::bit_cast<uint64_t>(1.0);
  const uint64_t top = std::bit_cast<uint64_t>(std::numeric_limits<double>::max());
  for (uint32_t level = 1; level < kSearchLevels; ++level) {
    uint64_t low = one, high = top;  // levelbylog(low) < level <= levelbylog(high)
    while (high - low > 1) {
      const uint64_t middle = low + (high - low) / 2;
      (levelbylog(std::bit_cast<double>(middle)) >= level ? high : low) = middle;
    }
    least[level] = std::bit_cast<double>(high);
  }
  uint32_t level = 0;
  for (size_t b = 0; b < buckets.size(); ++b) {
    const double start =
        std::bit_cast<double>(one + (uint64_t(b) << (52 - kSearchLevelMantissaBits)));
    const double end =
        std::bit_cast<double>(one + (uint64_t(b + 1) << (52 - kSearchLevelMantissaBits)));
    while (least[level + 1] <= start) ++level;
    buckets[b] = {least[level + 1] < end ? least[level + 1]
                                         : std::numeric_limits<double>::infinity(),
                  level};
  }
  return buckets;
}

namespace {

// Writes n as a varint at out; returns the end.
char* putvarint(char* out, uint32_t n) {
  for (; n >= kTerminal; n /= kCarry) *out++ = kDigits[kTerminal + n % kCarry];
  *out++ = kDigits[n];
  return out;
}

}  // namespace

char searchdigit(uint32_t v) { return kDigits[v]; }

void appendsearchvarint(std::string& out, uint32_t n) {
  char digits[8];
  out.append(digits, putvarint(digits, n) - digits);
}

void appendsearchpostings(std::string& out, const std::vector<std::pair<uint32_t, uint32_t>>& docs,
                          bool common) {
  if (common) out += '~';
  // Both forms' sizes in one pass, then only the shorter one written. By level: a word's
  // documents often share a few levels, and then a step costs less than a level per document.
  // Only the levels between the lowest and the highest used are cleared and looked at: most
  // words are in a few documents.
  uint32_t low = kSearchLevels - 1, high = 0;
  for (const auto& posting : docs) {
    low = std::min(low, posting.second);
    high = std::max(high, posting.second);
  }
  std::array<uint32_t, kSearchLevels> count, last, steps;
  for (uint32_t level = low; level <= high; ++level) count[level] = last[level] = steps[level] = 0;
  size_t flat = 0;
  uint32_t previous = 0;
  for (const auto& [doc, level] : docs) {
    flat += varintsize(doc - previous) + 1;
    previous = doc;
    ++count[level];
    steps[level] += varintsize(doc - last[level]);
    last[level] = doc;
  }
  size_t grouped = 1;
  for (uint32_t level = low; level <= high; ++level) {
    if (count[level] != 0) grouped += 1 + varintsize(count[level]) + steps[level];
  }
  // Written in place: the size is known.
  const size_t from = out.size();
  out.resize(from + std::min(grouped, flat));
  char* at = out.data() + from;
  if (grouped >= flat) {
    previous = 0;
    for (const auto& [doc, level] : docs) {
      at = putvarint(at, doc - previous);
      *at++ = kDigits[level];
      previous = doc;
    }
    return;
  }
  // The documents by level, the highest first, each level's in their order: every level's
  // place is known from its size, so one pass writes each document at its level's place.
  std::array<char*, kSearchLevels> place;
  *at++ = '|';
  for (uint32_t level = high + 1; level-- > low;) {
    if (count[level] == 0) continue;
    *at++ = kDigits[level];
    at = putvarint(at, count[level]);
    place[level] = at;
    at += steps[level];
    last[level] = 0;
  }
  for (const auto& [doc, level] : docs) {
    place[level] = putvarint(place[level], doc - last[level]);
    last[level] = doc;
  }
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
