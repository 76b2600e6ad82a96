// Tests for clean texts: inline marks with word underscores and code spans, shared title suffixes.
#include "output/cleantext.h"

#include <gtest/gtest.h>

#include <string>

using namespace brindlemap;

namespace {

// Runs literal tables through the text functions and compares whole results. In the first test
// every input goes through both markinline and markcode, so one row shows which marks the two
// treat alike (backtick spans) and which only markinline turns into elements. In the second,
// titlesuffix's byte count is cut off the end of the first title again, so a row can state the
// suffix as text. The count is then fed by hand to suffixtext, which drops the separator.
TEST(MarkInline, UnderscoresCodeAndEmphasis) {
  struct {
    const char* in;
    const char* want;
    const char* code;  // markcode's answer
  } kCases[] = {
      {"", "", ""},
      {"`try_reserve` methods", "<code>try_reserve</code> methods", "<code>try_reserve</code> methods"},
      {"try_reserve and snake_case_names", "try_reserve and snake_case_names",
       "try_reserve and snake_case_names"},
      {"x_1 and 2_y", "x_1 and 2_y", "x_1 and 2_y"},
      {"an _emphasised_ word", "an <em>emphasised</em> word", "an _emphasised_ word"},
      {"*strong* and _em_", "<strong>strong</strong> and <em>em</em>", "*strong* and _em_"},
      {"_open", "<em>open</em>", "_open"},
      {"trailing_", "trailing<em></em>", "trailing_"},
      {"caf\u00e9_cr\u00e8me", "caf\u00e9_cr\u00e8me", "caf\u00e9_cr\u00e8me"},
      {"`*not* _marks_` *but* this", "<code>*not* _marks_</code> <strong>but</strong> this",
       "<code>*not* _marks_</code> *but* this"},
      {"a lone ` stays", "a lone ` stays", "a lone ` stays"},
      {"``", "<code></code>", "<code></code>"},
      {"`a` and `b`", "<code>a</code> and <code>b</code>", "<code>a</code> and <code>b</code>"},
      {"&lt;T&gt;_x", "&lt;T&gt;<em>x</em>", "&lt;T&gt;_x"},
      {"*_both_*", "<strong><em>both</em></strong>", "*_both_*"},
  };
  for (const auto& c : kCases) {
    // The input labels a failure, since all rows share the same two checks.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(markinline(c.in), c.want);
    EXPECT_EQ(markcode(c.in), c.code);
  }
}

TEST(TitleSuffix, SharedSuffixes) {
  struct {
    std::vector<std::string_view> titles;
    const char* suffix;  // the removed part, separator included; "" for none
  } kCases[] = {
      {{"os \u2014 Python 3.11.2 documentation", "sys \u2014 Python 3.11.2 documentation"},
       " \u2014 Python 3.11.2 documentation"},
      {{"Vec in std::vec - Rust", "HashMap in std::collections - Rust"}, " - Rust"},
      {{"A | Site", "B | Site"}, " | Site"},
      {{"A \u00b7 Docs", "B \u00b7 Docs"}, " \u00b7 Docs"},
      {{"A - Foo - Bar", "B - Foo - Bar"}, " - Foo - Bar"},
      {{"A - Foo - Bar", "B - Baz - Bar"}, " - Bar"},
      {{"A - Go", "B - Go"}, ""},                 // fewer than 3 characters
      {{"A - \u00e9t\u00e9", "B - \u00e9t\u00e9"}, " - \u00e9t\u00e9"},  // 3 characters, 5 bytes
      {{"Only one - Rust"}, ""},
      {{"A - Rust", "B - Rust", "C"}, ""},
      {{"A - Rust", " - Rust"}, ""},              // nothing left of one title
      {{"A-Rust", "B-Rust"}, ""},                 // no separator
      {{"Same - Rust", "Same - Rust"}, " - Rust"},
      {{"x - Rusty", "y - Trusty"}, ""},          // the shared part starts inside a word
  };
  // Each row must hold at least one title, because titles[0] is read without a check.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.titles[0]));
    const size_t n = titlesuffix(c.titles);
    // With n = 0 the cut starts at the title's size, which substr allows and answers with an empty
    // text, so "" in a row means that no suffix was found.
    EXPECT_EQ(std::string(c.titles[0].substr(c.titles[0].size() - n)), c.suffix);
  }
  // The 16 counts bytes: the dash takes three in UTF-8, so its separator takes 5 with both blanks,
  // and "Python docs" adds 11.
  EXPECT_EQ(suffixtext("os \u2014 Python docs", 16), "Python docs");
  EXPECT_EQ(suffixtext("Vec - Rust", 7), "Rust");
}

TEST(TitlePrefix, SharedPrefixes) {
  struct {
    std::vector<std::string_view> titles;
    const char* prefix;  // the removed part, separator included; "" for none
  } kCases[] = {
      {{"libstdc++: std::vector", "libstdc++: std::map"}, "libstdc++: "},
      {{"Lib: Foo: a", "Lib: Foo: b"}, "Lib: Foo: "},
      {{"Lib: Foo: a", "Lib: Bar: b"}, "Lib: "},
      {{"Guide \u2014 one", "Guide \u2014 two"}, "Guide \u2014 "},
      {{"Step 1: Start", "Step 11: End"}, ""},   // the shared part ends inside the number
      {{"Ab: x", "Ab: y"}, ""},                   // fewer than 3 characters
      {{"Lib: x", "Lib: "}, ""},                  // nothing left of one title
      {{"Lib: x"}, ""},
      {{"Lib:x", "Lib:y"}, ""},                   // no separator
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.titles[0]));
    const size_t n = titleprefix(c.titles);
    EXPECT_EQ(std::string(c.titles[0].substr(0, n)), c.prefix);
  }
  EXPECT_EQ(prefixtext("libstdc++: vector", 11), "libstdc++");
}

}  // namespace
