// Tests for the visible form of texts in messages.
#include "text/messagetext.h"

#include <gtest/gtest.h>

#include <string>

namespace brindlemap {
namespace {

TEST(MessageText, ControlBytesBecomeVisible) {
  struct Case {
    std::string in;
    std::string want;
  } kCases[] = {
      {"plain name.html", "plain name.html"},
      {"\x1b]0;owned\x07.html", "\\x1b]0;owned\\x07.html"},
      {"a\nbrindlemap: fake", "a\\x0abrindlemap: fake"},
      {"tab\there", "tab\\x09here"},
      {"cr\r", "cr\\x0d"},
      {std::string("\0\x1f\x7f", 3), "\\x00\\x1f\\x7f"},
      {" ~", " ~"},
      {"caf\xc3\xa9 \x80\xff", "caf\xc3\xa9 \x80\xff"},  // bytes 0x80 and up are left alone
      {"back\\slash", "back\\slash"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(messagetext(c.in), c.want);
  }
  std::string out = "cannot open ";
  appendmessagetext(out, "\n");
  EXPECT_EQ(out, "cannot open \\x0a");
}

}  // namespace
}  // namespace brindlemap
