// Tests for JSON string literals: escapes, pass-through of UTF-8 and replacement of bad bytes.
#include "text/jsontext.h"

#include <gtest/gtest.h>

#include <string>

namespace brindlemap {
namespace {

TEST(JsonText, Literals) {
  struct Case {
    std::string in;
    std::string want;
  } kCases[] = {
      {"", "\"\""},
      {"Getting started", "\"Getting started\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"\x1b[31m", "\"\\u001b[31m\""},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\"\\u0080\\u009f\xc2\xa0\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      // Noncharacters stay characters, written as escapes of themselves.
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "\"\\ufffe\\uffff\xef\xbf\xbd\""},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\""},
      {"</script>", "\"</script>\""},
      {"\xff", "\"\xef\xbf\xbd\""},
      {"a\xe9z", "\"a\xef\xbf\xbdz\""},                      // Latin-1
      {"\xe2\x80", "\"\xef\xbf\xbd\""},                        // truncated: one
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},            // overlong: one per byte
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // surrogate
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(jsonstring(c.in), c.want);
  }
}

TEST(JsonText, Appends) {
  std::string out = "{\"title\":";
  appendjsonstring(out, "x");
  EXPECT_EQ(out, "{\"title\":\"x\"");
}

}  // namespace
}  // namespace brindlemap
