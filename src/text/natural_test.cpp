// Tests for natural order: numbers by value, case, tie-breaks, and that it is a total order.
#include "text/natural.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brindlemap {
namespace {

TEST(Natural, PairsInOrder) {
  struct Case {
    const char* less;
    const char* more;
  } kCases[] = {
      {"Chapter 2", "Chapter 10"},
      {"11.2", "11.10"},
      {"chapter 2", "Chapter 10"},
      {"Chapter 10", "chapter 11"},
      {"a", "B"},
      {"a", "ab"},
      {"", "a"},
      {"x9", "x10"},
      {"x9y", "x10a"},
      {"1", "a"},          // digits before letters, as in byte order
      {" 1", "1"},         // a space before a digit
      {"a1", "a01"},       // equal values: fewer leading zeros first
      {"a1b02", "a01b2"},  // only the first difference in zeros counts
      {"a0", "a00"},
      {"a0", "a1"},
      {"a00", "a1"},
      {"Apple", "apple"},  // equal but for case: byte order
      {"a01", "a1b"},      // the token after the number decides before the zeros do
      {"99999999999999999999999", "100000000000000000000000"},
      {"000000000000000000000000000002", "10"},
      {"\x7f", "\x80"},
      {"doc-2.html", "doc-10.html"},
      {"v1.9.9", "v1.10.0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.less) + " < " + c.more);
    EXPECT_LT(naturalcompare(c.less, c.more), 0);
    EXPECT_GT(naturalcompare(c.more, c.less), 0);
  }
}

TEST(Natural, ZeroOnlyForEqualTexts) {
  for (const char* s : {"", "a", "Chapter 10", "007", "a\0b"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(naturalcompare(s, s), 0);
  }
  EXPECT_NE(naturalcompare("A", "a"), 0);
  EXPECT_NE(naturalcompare("1", "01"), 0);
}

// Every triple of a set full of near-ties: antisymmetric and transitive, so std::sort may use it.
TEST(Natural, TotalOrder) {
  std::vector<std::string> texts = {"",    "0",   "00",   "1",    "01",  "a",   "A",  "a1",
                                    "a01", "A1",  "a1b",  "a01b", "a10", "a2",  "b",  "B2",
                                    "1a",  "01a", "10",   "9",    " ",   "a ",  "a.1", "a.01",
                                    "~",   "_",   "Z",    "z0",   "z00", "z",   "\xff"};
  auto less = [](const std::string& x, const std::string& y) { return naturalcompare(x, y) < 0; };
  for (const auto& x : texts) {
    for (const auto& y : texts) {
      EXPECT_EQ(naturalcompare(x, y) < 0, naturalcompare(y, x) > 0) << x << " / " << y;
      for (const auto& z : texts) {
        if (less(x, y) && less(y, z)) {
          EXPECT_TRUE(less(x, z)) << x << " < " << y << " < " << z;
        }
      }
    }
  }
  std::sort(texts.begin(), texts.end(), less);
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end(),
                               [](const auto& x, const auto& y) { return naturalcompare(x, y) >= 0; }),
            texts.end());
}

}  // namespace
}  // namespace brindlemap
