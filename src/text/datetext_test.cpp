// Tests for date texts: the pieces, their saturation and the order of two dates.
#include "text/datetext.h"

#include <gtest/gtest.h>

#include <climits>

using namespace brindlemap;

namespace {

TEST(DateText, CompareDates) {
  struct Case {
    const char* x;
    const char* y;
    int want;
  } kCases[] = {
      {"1/2/01", "31/12/00", 1},
      {"01", "1/1/01", -1},  // middle 0 against 1
      {"March 01", "01", 0},
      {"01-12-25", "02-01-01", 24},
      {"", "5/0/0", -5},
      {"", "", 0},
      {"10", "3", 7},
      {"3rd/Dec/2001", "3/0/2001", 0},
      {"//25--12  2001//", "25/12/2001", 0},
      {"1/1/1/9", "1/1/1", 0},  // a fourth piece is ignored
      {"\t7", "7", 0},
      {"+7", "7", 0},
      {"7x", "7", 0},
      // Pieces saturate instead of wrapping, so huge values keep their order.
      {"99999999999", "0", INT_MAX},
      {"0", "99999999999", -INT_MAX},
      {"99999999999", "2147483647", 0},
      {"2147483647", "2147483646", 1},
      {"1/1/4294967296", "1/1/1", INT_MAX - 1},
      {"1/1/1", "1/1/123456789012345678901234567890", 1 - INT_MAX},
      {"1/4294967297/5", "1/1/5", INT_MAX - 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.x << "' '" << c.y << "'");
    EXPECT_EQ(comparedates(c.x, c.y), c.want);
    // The page's sort key orders the two dates the same way.
    const std::string kx = datesortkey(c.x);
    const std::string ky = datesortkey(c.y);
    EXPECT_EQ((kx > ky) - (kx < ky), (c.want > 0) - (c.want < 0)) << kx << " " << ky;
  }
}

TEST(DateText, SortKeyPieces) {
  EXPECT_EQ(datesortkey(""), "000");
  EXPECT_EQ(datesortkey("25/12/2001"), "37d11c219");
  EXPECT_EQ(datesortkey("3rd/Dec/2001"), "37d1013");
  EXPECT_EQ(datesortkey("99999999999"), "87fffffff00");
  // Both years saturate, so the program and the page call these the same date.
  EXPECT_EQ(datesortkey("1/1/100000000000"), datesortkey("1/1/99999999999"));
}

}  // namespace
