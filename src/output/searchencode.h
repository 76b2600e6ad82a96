// The search index's compact text encodings: numbers, scores and a word's postings as
// characters a JSON string carries unescaped, and the short words that mark where pieces begin.
//
// The digits are the printable ASCII characters but '"', '\\', '|' and '~' (those two mark a
// list's form), 90 in all, in ASCII order. A number is a varint: digits 45-89 carry 45 values
// each, lowest first, and a digit 0-44 ends it. A score is one digit, its level: level L stands
// for kSearchLevelStep^L, so levels add up as the scores they stand for.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindlemap {

inline constexpr size_t kSearchRadix = 90;
inline constexpr uint32_t kSearchLevels = 90;
// The ratio of one level to the next (89 steps from 1 to about 4096), and as the root writes it.
inline constexpr double kSearchLevelStep = 1.0978;
inline constexpr char kSearchLevelStepText[] = "1.0978";

// The digit of value v (below kSearchRadix).
char searchdigit(uint32_t v);
// Appends n as a varint.
void appendsearchvarint(std::string& out, uint32_t n);
// The table searchlevel() reads: scores from 1 to 2^kSearchLevelTopExponent cut into buckets by
// exponent and kSearchLevelMantissaBits of mantissa; a bucket holds its least score's level and
// the least score of the next level when that lies inside it (else infinity).
inline constexpr int kSearchLevelMantissaBits = 6;
inline constexpr int kSearchLevelTopExponent = 13;
inline constexpr size_t kSearchLevelBuckets = kSearchLevelTopExponent << kSearchLevelMantissaBits;
struct SearchLevelBucket {
  double threshold;
  uint32_t level;
};
// The table, made once (the first searchlevel() makes it).
std::array<SearchLevelBucket, kSearchLevelBuckets> searchlevelbuckets();

// The level of a score (on a scale where 1 is the least that counts): 0 to kSearchLevels - 1.
// Inline, as every posting's score asks it: a table lookup and a compare.
inline uint32_t searchlevel(double score) {
  if (!(score > 1)) return 0;
  const uint64_t from = std::bit_cast<uint64_t>(score) - std::bit_cast<uint64_t>(1.0);
  const uint64_t b = from >> (52 - kSearchLevelMantissaBits);
  if (b >= kSearchLevelBuckets) return kSearchLevels - 1;
  static const std::array<SearchLevelBucket, kSearchLevelBuckets> table = searchlevelbuckets();
  const SearchLevelBucket& bucket = table[b];
  return bucket.level + (score >= bucket.threshold ? 1 : 0);
}

// Appends the postings of a word as its list, from (document, level) pairs in increasing
// order of documents. Common marks a list cut to its best documents ('~' first). The list is
// whichever form is shorter: each document's step from the one before and its level, or
// after '|' the documents by level, the highest first, each level's digit, its count and its
// documents' steps (from 0 again at each level).
void appendsearchpostings(std::string& out, const std::vector<std::pair<uint32_t, uint32_t>>& docs,
                          bool common);

// Appends word as it follows previous in a piece: a digit, how many of previous's first UTF-16
// code units it repeats (at most kSearchRadix - 1), then the rest of it.
void appendsearchword(std::string& out, std::string_view previous, std::string_view word);

// The shortest start of next (whole characters) that sorts after previous, in byte order; next
// must sort after previous. A piece's first word can be cut to it: no word lies between.
std::string_view searchseparator(std::string_view previous, std::string_view next);

}  // namespace brindlemap
