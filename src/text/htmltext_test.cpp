// Tests for the HTML text escapes: which references are kept, and what every other byte becomes.
#include "text/htmltext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "text/htmlentities.h"

namespace brindlemap {
namespace {

// A valid reference comes out as it went in. Otherwise only its '&' changes and the scan goes on
// at the next byte, so in "&&amp;" the first '&' is escaped and the reference after it is still
// found and kept.
TEST(HtmlText, KeepsValidReferencesOnly) {
  // Decimal 1114111 is 0x10FFFF, refused as a noncharacter, and 1114112 is one past the last code
  // point. The twenty-digit number is held at 0x110000 while it is read, so it cannot wrap round
  // to a valid value.
  struct Case {
    const char* in;
    // Names are matched byte for byte, so case counts: "Eacute" is in the table and "EAcute" is
    // not.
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
    // A std::string, not a const char*, because one row holds a NUL byte, at which a C string
    // would end.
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

// Both functions add to what out holds and leave "<td>" as it is. The second escapes even the '&'
// of a valid reference, which the first would have kept.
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
  // The reference ends at its first ';', so the second one is not counted.
  EXPECT_EQ(characterreferencelength("&#x41;;"), 6u);
  EXPECT_EQ(characterreferencelength("amp;"), 0u);
  EXPECT_EQ(characterreferencelength(""), 0u);
}

TEST(HtmlEntities, TableIsSortedAndWhole) {
  auto names = namedreferences();
  EXPECT_EQ(names.size(), 2125u);
  // The lookup of a name is a binary search, which would miss valid names if the table were out of
  // order.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Equal names are neighbours in a sorted table, so comparing neighbours finds any duplicate.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "zwnj"));
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "AElig"));
  // Each name stands for its characters, in the same order.
  auto values = namedreferencevalues();
  // An assertion that stops the test, because the lookups below use a position in names as an
  // index into values.
  ASSERT_EQ(values.size(), names.size());
  // lower_bound gives a position even for a name that is absent, so pass only names that the table
  // holds.
  const auto at = [&](std::string_view name) {
    return values[std::lower_bound(names.begin(), names.end(), name) - names.begin()];
  };
  EXPECT_EQ(at("amp"), "&");
  EXPECT_EQ(at("mdash"), "\xe2\x80\x94");
  EXPECT_EQ(at("NotEqualTilde"), "\xe2\x89\x82\xcc\xb8");  // two code points
}

// Text is decoded in one pass and the result is not scanned again, so "&lt;script&gt;" yields a
// literal "<script>". A tag with no '>' takes the rest of the text with it, as in the "cut" row.
// Bytes are checked as UTF-8 last, over the whole decoded text.
TEST(PlainText, ReferencesDecodedTagsRemovedValidUtf8) {
  struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"Fish &amp; <b>chips</b>", "Fish & chips"},
      {"Python &#8212; docs &#x2014;", "Python \xe2\x80\x94 docs \xe2\x80\x94"},
      {"RefCell&#60;T&#62;", "RefCell<T>"},
      {"&lt;script&gt;", "<script>"},  // decoded once: text, not a tag
      {"a < b & c > d", "a < b & c > d"},
      {"<3 &notanentity; &amp", "<3 &notanentity; &amp"},
      {"x<!-- c -->y<?p?>z</i>", "xyz"},
      {"cut <a href=\"x", "cut "},
      {"bad \xff\xfe \xc3", "bad \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd"},
      {"&#0; &#x110000; &#128;", "&#0; &#x110000; &#128;"},
  };
  for (const auto& c : kCases) {
    // Names the row's input in a failure message, since all rows share one expectation.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(plaintext(c.in), c.want);
  }
}

}  // namespace
TEST(FoldedText, ReferencesAndWhiteSpaceAsAReaderSeesThem) {
  struct {
    const char* text;
    const char* folded;
  } kCases[] = {
      {"  a \t\n b  ", "a b "},
      {"one two three four five six seven eight nine", "one two three four five six seven eight nine"},
      // Runs cut at every place of the eight-byte steps: a double space, a tab, a reference.
      {"abcdefg  hijklmnop\tqrstuvw&amp;xyz", "abcdefg hijklmnop qrstuvw&xyz"},
      {"abcdefgh \x01 ijklmnop", "abcdefgh ijklmnop"},
      {"&lt;b&gt; &#65;&#x42 &#150; &#0; &#xD800; &nbsp;|", "<b> AB \u2013 \ufffd \ufffd \u00a0|"},
      {"&bogus; & &amp", "&bogus; & &amp"},
      // The names tried before the table's search, and their neighbours in it.
      {"&quot;q&quot; &amp;&lt;&gt;&nbsp;&ampx; &lta; &nbs; &Gt; &quest;",
       "\"q\" &<>\u00a0&ampx; &lta; &nbs; \u226b ?"},
      {"del\x7f ctrl\x1b end", "del ctrl end"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string out;
    appendfoldedtext(out, c.text);
    EXPECT_EQ(out, c.folded);
  }
  // No space at the start of what is there already, or after its own space.
  std::string out = "x ";
  appendfoldedtext(out, " y");
  EXPECT_EQ(out, "x y");
}

// Long texts of words, white space, control characters and references, folded a block at a
// time, give what folding them one byte after another gives.
TEST(FoldedText, LongRunsFoldAsByteByByte) {
  auto bytebybyte = [](std::string_view t) {
    std::string out;
    bool spaced = true;
    for (size_t i = 0; i < t.size();) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      if (t.substr(i).starts_with("&amp;")) {
        out += '&';
        spaced = false;
        i += 5;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        if (!spaced) out += ' ';
        spaced = true;
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        ++i;
      } else {
        out += static_cast<char>(c);
        spaced = false;
        ++i;
      }
    }
    return out;
  };
  const char* const kPieces[] = {"a", "bc", "defghijklmnopqrstuvwxyz0123456789", " ", "  ", "\t",
                                 "\n", "\r\n", "\f", "\x01", "\x1f", "\x7f", "\xc3\xa9",
                                 "&amp;", "& ", "!"};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const size_t pieces = random() % 120;
    for (size_t i = 0; i < pieces; ++i) {
      // Mostly long words, as documents are, so that runs cross every block boundary.
      const size_t pick = random() % 4 == 0 ? random() % std::size(kPieces) : 2;
      text += kPieces[pick];
    }
    SCOPED_TRACE(testing::PrintToString(text));
    std::string out;
    appendfoldedtext(out, text);
    EXPECT_EQ(out, bytebybyte(text));
  }
}

}  // namespace brindlemap
