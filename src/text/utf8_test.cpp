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

struct Case {
  std::string in;
  std::vector<char32_t> want;
};

// Expectations as Python's bytes.decode("utf-8", "replace") gives them.
const std::vector<Case>& cases() {
  const char32_t R = 0xFFFD;
  static const std::vector<Case> kCases = {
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
  return kCases;
}

TEST(Utf8, DecodesAsTheStandardRecommends) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(decodeall(c.in), c.want);
  }
}

// The check that reads pieces as they come says what decoding the whole says, wherever the
// pieces are cut, inside long ASCII runs as well.
TEST(Utf8, CheckInPiecesAgreesWithDecoding) {
  for (const Case& c : cases()) {
    for (const std::string& text : {c.in, std::string(40, 'a') + c.in + std::string(40, 'b')}) {
      SCOPED_TRACE(testing::PrintToString(text));
      bool want = true;
      for (size_t i = 0; i < text.size(); i += decodeutf8(text, i).length) {
        want = want && decodeutf8(text, i).valid;
      }
      for (size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8Check check;
        check.add(text.data(), cut);
        check.add(text.data() + cut, text.size() - cut);
        EXPECT_EQ(check.valid(), want) << "cut at " << cut;
      }
      Utf8Check bytes;
      for (char b : text) bytes.add(&b, 1);
      EXPECT_EQ(bytes.valid(), want);
    }
  }
}

// The check passes over ASCII a block at a time: a sequence is judged as decoding judges it
// at every place in and after such blocks, and wherever the pieces are cut around it.
TEST(Utf8, CheckAgreesWithDecodingAtEveryPlaceInLongAsciiRuns) {
  for (const Case& c : cases()) {
    bool want = true;
    for (size_t i = 0; i < c.in.size(); i += decodeutf8(c.in, i).length) {
      want = want && decodeutf8(c.in, i).valid;
    }
    for (size_t before = 0; before <= 260; ++before) {
      const std::string text = std::string(before, 'a') + c.in + std::string(300, 'b');
      SCOPED_TRACE(testing::PrintToString(c.in) + " after " + std::to_string(before));
      Utf8Check whole;
      whole.add(text.data(), text.size());
      EXPECT_EQ(whole.valid(), want);
      for (size_t cut : {before / 2, before, before + 1, before + c.in.size()}) {
        Utf8Check pieces;
        pieces.add(text.data(), cut);
        pieces.add(text.data() + cut, text.size() - cut);
        EXPECT_EQ(pieces.valid(), want) << "cut at " << cut;
      }
    }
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
