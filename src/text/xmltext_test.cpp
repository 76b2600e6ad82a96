// Tests for XML text: the five escapes and what becomes U+FFFD.
#include "text/xmltext.h"

#include <gtest/gtest.h>

#include <string>

namespace brindlemap {
namespace {

// Compares escaped texts with literal expectations: the markup characters, the carriage return,
// and the bytes that become U+FFFD. A second test checks that appending keeps what the string
// already held.
TEST(XmlText, Escapes) {
  // One R stands for each replaced sequence: ED A0 80 fails at its second byte and gives three,
  // while the cut-off E2 80 gives one.
  const std::string R = "\xef\xbf\xbd";
  struct Case {
    // A std::string with an explicit length can hold the NUL row; a C string would end there and
    // test the empty text.
    std::string in;
    std::string want;
  } kCases[] = {
      {"", ""},
      {"Q&A <b> \"x\" it's", "Q&amp;A &lt;b&gt; &quot;x&quot; it&apos;s"},
      {"&amp;", "&amp;amp;"},
      {"]]>", "]]&gt;"},
      {"https://example.org/a?b=1&c=2", "https://example.org/a?b=1&amp;c=2"},
      {"a\tb\nc", "a\tb\nc"},
      {"a\r\nb", "a&#13;\nb"},
      {std::string("\0", 1), R},
      {"\x01\x08\x0b\x0c\x1b\x1f", R + R + R + R + R + R},
      {"\x7f\xc2\x85", "\x7f\xc2\x85"},  // allowed in XML 1.0, if discouraged
      {"\xef\xbf\xbe\xef\xbf\xbf", R + R},
      {"\xef\xbf\xbd", R},
      {"\xed\x9f\xbf\xee\x80\x80", "\xed\x9f\xbf\xee\x80\x80"},  // around the surrogates
      {"\xed\xa0\x80", R + R + R},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"caf\xe9", "caf" + R},
      {"\xe2\x80", R},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(xmltext(c.in), c.want);
  }
}

TEST(XmlText, Appends) {
  std::string out = "<loc>";
  appendxmltext(out, "a&b");
  EXPECT_EQ(out, "<loc>a&amp;b");
}

}  // namespace
}  // namespace brindlemap
