// Tests for the UTF-8 decoder: boundaries of well-formed UTF-8 and the maximal-subpart lengths.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlemap {
namespace {

// The code points of text decoded in turn, 0xFFFD for each ill-formed sequence.
std::vector<char32_t> decodeall(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = decodeutf8(text, i);
    EXPECT_EQ(c.valid, c.cp != 0xFFFD || text.substr(i, 3) == "\xef\xbf\xbd");
    out.push_back(c.cp);
    i += c.length;
  }
  return out;
}

TEST(Utf8, DecodesAsTheStandardRecommends) {
  // Expectations as Python's bytes.decode("utf-8", "replace") gives them.
  const char32_t R = 0xFFFD;
  struct Case {
    std::string in;
    std::vector<char32_t> want;
  } kCases[] = {
      {"a", {'a'}},
      {std::string("\0", 1), {0}},
      {"\xc3\xa9", {0xE9}},
      {"\xe2\x80\x94", {0x2014}},
      {"\xf0\x9f\x98\x80", {0x1F600}},
      {"\xf4\x8f\xbf\xbf", {0x10FFFF}},
      {"\xe0\xa0\x80", {0x800}},
      {"\xed\x9f\xbf", {0xD7FF}},
      {"\xef\xbf\xbe", {0xFFFE}},
      {"\xef\xbf\xbd", {0xFFFD}},
      {"\xf4\x90\x80\x80", {R, R, R, R}},  // past U+10FFFF
      {"\xc0\xaf", {R, R}},                // overlong
      {"\xc1\xbf", {R, R}},
      {"\xe0\x80\xaf", {R, R, R}},
      {"\xe0\x9f\xbf", {R, R, R}},
      {"\xf0\x8f\xbf\xbf", {R, R, R, R}},
      {"\xed\xa0\x80", {R, R, R}},  // surrogate
      {"\xf5\x80\x80\x80", {R, R, R, R}},
      {"\xff", {R}},
      {"\x80", {R}},
      {"\xe2\x80", {R}},  // truncated: one replacement for the maximal subpart
      {"\xe2\x80x", {R, 'x'}},
      {"\xf0\x9f\x98", {R}},
      {"\xf0\x9fx", {R, 'x'}},
      {"\xc3", {R}},
      {"a\xc3\xc3\xa9", {'a', R, 0xE9}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(decodeall(c.in), c.want);
  }
}

TEST(Utf8, EncodesAtTheLengthBoundaries) {
  for (char32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    std::string s;
    appendutf8(s, cp);
    Utf8Char c = decodeutf8(s, 0);
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.cp, cp);
    EXPECT_EQ(c.length, s.size());
  }
}

}  // namespace
}  // namespace brindlemap
