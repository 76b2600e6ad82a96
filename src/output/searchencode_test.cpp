// Tests for the search index's encodings: varints, levels, the two forms of a postings list,
// the words of a piece and the pieces' separators.
#include "output/searchencode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace brindlemap;

namespace {

TEST(SearchEncode, Varints) {
  const struct {
    uint32_t n;
    const char* digits;
  } cases[] = {{0, "!"},         {44, "N"},         {45, "O#"},          {46, "P#"},
               {2024, "}N"},     {2025, "OO#"},     {91124, "}}N"},      {91125, "OOO#"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::string out;
    appendsearchvarint(out, c.n);
    EXPECT_EQ(out, c.digits);
  }
  // Nothing a JSON string escapes, nothing that marks a list's form, and all 90 told apart.
  std::string all;
  for (uint32_t v = 0; v < kSearchRadix; ++v) all += searchdigit(v);
  EXPECT_EQ(all.find_first_of("\"\\|~ "), std::string::npos);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1], all[i]);
}

TEST(SearchEncode, LevelsAndTheirText) {
  const struct {
    double score;
    uint32_t level;
  } cases[] = {{0, 0}, {0.5, 0}, {1, 0}, {kSearchLevelStep, 1}, {16, 30}, {4096, 89}, {1e9, 89}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    EXPECT_EQ(searchlevel(c.score), c.level);
  }
  EXPECT_EQ(std::stod(kSearchLevelStepText), kSearchLevelStep);
}

// Levels are found by comparing with thresholds; they must be what the logarithm gives, also
// at a few units in the last place either side of each level's edge.
TEST(SearchEncode, LevelsAreTheRoundedLogarithm) {
  auto bylog = [](double score) -> uint32_t {
    if (!(score > 1)) return 0;
    const long level = std::lround(std::log(score) / std::log(kSearchLevelStep));
    return static_cast<uint32_t>(std::min<long>(level, kSearchLevels - 1));
  };
  for (uint32_t level = 1; level <= kSearchLevels; ++level) {
    SCOPED_TRACE(level);
    double edge = std::pow(kSearchLevelStep, level - 0.5);
    for (int i = 0; i < 8; ++i) edge = std::nextafter(edge, 0.0);
    for (int i = 0; i < 16; ++i, edge = std::nextafter(edge, 1e300)) {
      ASSERT_EQ(searchlevel(edge), bylog(edge)) << edge;
    }
  }
  for (double score = 0.25; score < 1e5; score *= 1.0000137) {
    ASSERT_EQ(searchlevel(score), bylog(score)) << score;
  }
}

TEST(SearchEncode, PostingsTakeTheShorterForm) {
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> docs;
    bool common;
    const char* list;
  } cases[] = {
      // Each level different: steps and levels.
      {"flat", {{0, 5}, {3, 7}, {50, 1}}, false, "!'%)Q##"},
      // One level: its digit, the count, the steps.
      {"grouped", {{0, 5}, {3, 5}, {4, 5}, {9, 5}}, false, "|'&!%#'"},
      // Levels highest first, steps from 0 again in each.
      {"grouped by two levels", {{1, 2}, {2, 9}, {3, 2}, {4, 9}, {5, 2}, {6, 9}}, true,
       "~|+%$$$$%#$$"},
      {"one document", {{7, 0}}, false, ")!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    appendsearchpostings(out, c.docs, c.common);
    EXPECT_EQ(out, c.list);
  }
}

TEST(SearchEncode, WordsOfAPieceAndSeparators) {
  const struct {
    const char* previous;
    const char* word;
    const char* written;
  } words[] = {{"", "arc", "!arc"},
               {"arc", "arch", "%h"},
               {"arch", "b", "!b"},
               {"\xc3\xa9" "a", "\xc3\xa9" "b", "#b"},                  // é is one code unit
               {"\xf0\x9f\x98\x80" "a", "\xf0\x9f\x98\x80" "b", "$b"},  // a pair of them
               {"\xc3\xa9", "\xc3\xa8", "!\xc3\xa8"}};                  // a shared byte is not a character
  for (const auto& c : words) {
    SCOPED_TRACE(c.word);
    std::string out;
    appendsearchword(out, c.previous, c.word);
    EXPECT_EQ(out, c.written);
  }
  const struct {
    const char* previous;
    const char* next;
    const char* separator;
  } separators[] = {{"abc", "abd", "abd"}, {"abc", "abdef", "abd"}, {"ab", "abcde", "abc"},
                    {"a", "zebra", "z"},   {"\xc3\xa9", "\xc3\xa8xy", "\xc3\xa8"}};
  for (const auto& c : separators) {
    SCOPED_TRACE(c.next);
    EXPECT_EQ(searchseparator(c.previous, c.next), c.separator);
  }
}

}  // namespace
