// Tests for the HTML text escapes: which references are kept, and what every other byte becomes.
#include "text/htmltext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "text/htmlentities.h"

namespace brindlemap {
namespace {

TEST(HtmlText, KeepsValidReferencesOnly) {
  struct Case {
    const char* in;
    const char* want;
  } kCases[] = {
      {"&amp;", "&amp;"},
      {"&#8212;", "&#8212;"},
      {"&#x2014;", "&#x2014;"},
      {"&#X2014;", "&#X2014;"},
      {"&#x10FFFF;", "&amp;#x10FFFF;"},  // a noncharacter
      {"&#x10FFFD;", "&#x10FFFD;"},
      {"&#1114111;", "&amp;#1114111;"},
      {"&#1114112;", "&amp;#1114112;"},
      {"&#99999999999999999999;", "&amp;#99999999999999999999;"},
      {"&#0065;", "&#0065;"},
      {"&eacute;", "&eacute;"},
      {"&AMP;", "&AMP;"},
      {"&CounterClockwiseContourIntegral;", "&CounterClockwiseContourIntegral;"},
      {"&Eacute;", "&Eacute;"},
      {"&EAcute;", "&amp;EAcute;"},
      {"&bogus;", "&amp;bogus;"},
      {"&amp", "&amp;amp"},
      {"&eacute", "&amp;eacute"},
      {"&#xD800;", "&amp;#xD800;"},
      {"&#xDFFF;", "&amp;#xDFFF;"},
      {"&#0;", "&amp;#0;"},
      {"&#xFDD0;", "&amp;#xFDD0;"},
      {"&#xFFFE;", "&amp;#xFFFE;"},
      {"&#x1FFFF;", "&amp;#x1FFFF;"},
      {"&#x80;", "&amp;#x80;"},
      {"&#x9F;", "&amp;#x9F;"},
      {"&#xA0;", "&#xA0;"},
      {"&#127;", "&amp;#127;"},
      {"&#13;", "&amp;#13;"},
      {"&#1;", "&amp;#1;"},
      {"&#9;&#10;&#12;", "&#9;&#10;&#12;"},
      {"&#;", "&amp;#;"},
      {"&#x;", "&amp;#x;"},
      {"&#x2014", "&amp;#x2014"},
      {"&#12a;", "&amp;#12a;"},
      {"&;", "&amp;;"},
      {"&", "&amp;"},
      {"&&amp;", "&amp;&amp;"},
      {"&amp;amp;", "&amp;amp;"},
      {"Q&A", "Q&amp;A"},
      {"a & b", "a &amp; b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(htmltext(c.in), c.want);
  }
}

TEST(HtmlText, EscapesMarkup) {
  struct Case {
    std::string in;
    std::string want;
  } kCases[] = {
      {"How to use <template> elements", "How to use &lt;template&gt; elements"},
      {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
      {"<!--", "&lt;!--"},
      {"it's", "it's"},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(htmltext(c.in), c.want);
  }
}

TEST(HtmlText, AppendsAfterExistingText) {
  std::string out = "<td>";
  appendhtmltext(out, "a<b");
  appendhtmlescaped(out, "&amp;");
  EXPECT_EQ(out, "<td>a&lt;b&amp;amp;");
}

TEST(HtmlText, EscapedAlwaysEscapes) {
  EXPECT_EQ(htmlescaped("Q&A <1> \"x\" &amp; '"), "Q&amp;A &lt;1&gt; &quot;x&quot; &amp;amp; '");
}

TEST(HtmlText, ReferenceLength) {
  EXPECT_EQ(characterreferencelength("&amp;rest"), 5u);
  EXPECT_EQ(characterreferencelength("&#x41;;"), 6u);
  EXPECT_EQ(characterreferencelength("amp;"), 0u);
  EXPECT_EQ(characterreferencelength(""), 0u);
}

TEST(HtmlEntities, TableIsSortedAndWhole) {
  auto names = namedreferences();
  EXPECT_EQ(names.size(), 2125u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "zwnj"));
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "AElig"));
}

}  // namespace
}  // namespace brindlemap
