// Tests for meta link texts: emphasis markup, the description forms and the malformed case.
#include "output/metalink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace brindlemap;

namespace {

// The '_' pass runs first and the '*' pass works on its result, so spans may cross instead of
// nesting: "_*a_*" becomes "<em>*a</em>*" and then "<em><strong>a</em></strong>". A span left open
// is closed at the very end of the text, which is why "a*b_c" ends in "</em></strong>".
TEST(MarkEmphasis, Spans) {
  struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a_b", "a<em>b</em>"},
      {"my_word_", "my<em>word</em>"},
      {"x_y_z_w", "x<em>y</em>z<em>w</em>"},
      {"_x_", "<em>x</em>"},
      {"*y*", "<strong>y</strong>"},
      {"*_a_*", "<strong><em>a</em></strong>"},
      {"_*a_*", "<em><strong>a</em></strong>"},
      {"**", "<strong></strong>"},
      {"a*b_c", "a<strong>b<em>c</em></strong>"},
      {"a_b|c_d", "a<em>b|c</em>d"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_STREQ(markemphasis(SString(c.in)).text, c.want);
  }
}

// before + anchor(text) + after, for the file doc.html.
std::string link(const char* before, const char* text, const char* after) {
  // The parts go in unescaped, so an expected text may itself hold tags, as the test with a span
  // across a bar needs.
  std::string out(before);
  out.append("<a href=\"doc.html\">").append(text).append("</a>").append(after);
  return out;
}

// Empty pieces are skipped, so "a||b" reads as "a|b", and a fourth piece is dropped. A leading bar
// makes the first piece the link text: "||this||now|" yields the link "this" followed by "now".
TEST(MetaLink, DescriptionForms) {
  struct {
    const char* description;
    bool made;
    const char* before = "";
    const char* text = "";
    const char* after = "";
  } kCases[] = {
      {"plain link text", true, "", "plain link text", ""},
      {"Read |this| now", true, "Read ", "this", " now"},
      {"Read|this|now", true, "Read", "this", "now"},
      {"a|b", true, "a", "b", ""},
      {"a||b", true, "a", "b", ""},
      {"a|b|c|d", true, "a", "b", "c"},
      {"a|b|", true, "a", "b", ""},
      {"|this|now", true, "", "this", "now"},
      {"|this", true, "", "this", ""},
      {"||this||now|", true, "", "this", "now"},
      {"", false},
      {"|", false},
      {"||", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.description);
    // The preset value shows that a failing call returns before it assigns the link.
    SString out("untouched");
    testing::internal::CaptureStderr();
    bool made = metalink(SString(c.description), SString("doc.html"), out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(made, c.made);
    // Both branches give a std::string, so this compares contents and not pointers.
    EXPECT_EQ(out.text, made ? link(c.before, c.text, c.after) : "untouched");
  }
}

// Bars are ordinary characters to markemphasis, and metalink cuts the finished markup. The span
// therefore opens before the anchor and closes inside it.
TEST(MetaLink, EmphasisThenLinkAcrossABar) {
  SString out;
  ASSERT_TRUE(metalink(markemphasis(SString("a_b|c_d")), SString("doc.html"), out));
  EXPECT_EQ(out.text, link("a<em>b", "c</em>d", ""));
}

// Splitting stops at three pieces, so the description with four is reported just like the one with
// three.
TEST(MetaLink, LeadingBarWithThreePiecesIsReportedEachTime) {
  for (const char* description : {"|a|b|c", "|a|b|c|d"}) {
    SCOPED_TRACE(description);
    SString out("untouched");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(metalink(SString(description), SString("x>y.html"), out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "something's wrong...  bad meta info in x>y.html\n");
    EXPECT_STREQ(out.text, "untouched");
  }
}

// The href is escaped whatever the name holds, and a '>' in it cannot misplace the link text.
TEST(MetaLink, FileNameIsEscapedInTheHref) {
  // The colon is encoded too, so a name starting with "javascript:" stays a file name in the href
  // and does not become a scheme.
  struct {
    const char* filename;
    const char* want;
  } kCases[] = {
      {"a>b.html", "x<a href=\"a%3Eb.html\">y</a>z"},
      {"\"q\" & <t>.html", "x<a href=\"%22q%22%20%26%20%3Ct%3E.html\">y</a>z"},
      {"javascript:alert(1).html", "x<a href=\"javascript%3Aalert(1).html\">y</a>z"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.filename);
    SString out;
    ASSERT_TRUE(metalink(SString("x|y|z"), SString(c.filename), out));
    EXPECT_STREQ(out.text, c.want);
  }
}

// The streamed link is the built one, byte for byte, for spans and bars in every arrangement.
TEST(MetaLink, WrittenLinkIsTheBuiltLink) {
  // Marks at the edges matter most. "_a|" is marked up as "<em>a|</em>", so the closing tag alone
  // forms the second piece and becomes the link text; writemetalink has to count that empty last
  // piece as well.
  for (const char* description :
       {"plain", "a|b",       "a|b|c", "a|b|c|d",  "|a",        "|a|b",   "|a|b|c", "a|",
        "a||b",  "||",        "",      "_",        "*",         "_a|b",   "a|_b",   "_a|",
        "a|_",   "*a_|b*|c_", "|_a|b", "x|y|z|_*", "a_b|c_d|e", "_|_|_|_"}) {
    SCOPED_TRACE(description);
    SString built;
    // Only one stderr capture can be active at a time, so each call's report is collected before
    // the next capture starts.
    testing::internal::CaptureStderr();
    const bool made = metalink(markemphasis(SString(description)), SString("a b.html"), built);
    const std::string builtreport = testing::internal::GetCapturedStderr();
    char* text = nullptr;
    size_t size = 0;
    FILE* page = open_memstream(&text, &size);
    ASSERT_NE(page, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(writemetalink(description, "a b.html", page), made);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), builtreport);
    // Closing the stream flushes it and settles text and size, which must not be read before; the
    // buffer is then the caller's to free.
    std::fclose(page);
    EXPECT_EQ(std::string(text, size), made ? built.text : "");
    std::free(text);
  }
}

}  // namespace
