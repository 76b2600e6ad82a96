// Tests for SString: the editing operations, find's odd results, and failed allocations.
#include "text/sstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

using namespace brindlemap;

namespace {

TEST(SString, EmptyTextIsNeverNull) {
  SString s;
  ASSERT_NE(s.text, nullptr);
  EXPECT_STREQ(s.text, "");
  EXPECT_EQ(s.length(), 0u);
  EXPECT_TRUE(s.empty());
  s.assign("");
  EXPECT_STREQ(s.text, "");
}

TEST(SString, Editing) {
  struct Case {
    const char* name;
    const char* start;
    std::string (*edit)(SString&);
    const char* want;
  } kCases[] = {
      {"append to empty", "", [](SString& s) { return std::string(s.append("abc").text); }, "abc"},
      {"append null", "abc", [](SString& s) { return std::string(s.append(nullptr).text); }, "abc"},
      {"append own text", "ab", [](SString& s) { return std::string(s.append(s.text).text); },
       "abab"},
      {"insert in anchor", "<a href=\"\"></a>",
       [](SString& s) { return std::string(s.insert(9, "x.html").text); },
       "<a href=\"x.html\"></a>"},
      {"insert at 0", "bc", [](SString& s) { return std::string(s.insert(0, "a").text); }, "abc"},
      {"insert at end", "ab", [](SString& s) { return std::string(s.insert(2, "c").text); }, "abc"},
      {"erase inside", "abcdef", [](SString& s) { return std::string(s.erase(2, 2).text); },
       "abef"},
      {"erase past end", "abcdef", [](SString& s) { return std::string(s.erase(2, 10).text); },
       "ab"},
      {"erase at end", "abcdef", [](SString& s) { return std::string(s.erase(6, 1).text); },
       "abcdef"},
      {"erase beyond end", "abcdef", [](SString& s) { return std::string(s.erase(7, 1).text); },
       "abcdef"},
      {"erase huge count", "abcdef",
       [](SString& s) { return std::string(s.erase(1, static_cast<size_t>(-1)).text); }, "a"},
      {"replace marker", "a_b_c",
       [](SString& s) { return std::string(s.replace(1, 1, "<em>").text); }, "a<em>b_c"},
      {"replace past end", "abc", [](SString& s) { return std::string(s.replace(4, 1, "x").text); },
       "abc"},
      {"replace at end", "abc", [](SString& s) { return std::string(s.replace(3, 1, "x").text); },
       "abcx"},
      {"assign empty", "abc", [](SString& s) { return std::string(s.assign("").text); }, ""},
      {"assign SString", "abc",
       [](SString& s) { return std::string(s.assign(SString("xyz")).text); }, "xyz"},
      {"assign self", "abc", [](SString& s) { return std::string(s.assign(s).text); }, "abc"},
      {"resize shorter", "abcdef",
       [](SString& s) { return std::string(s.resize(3) ? s.text : "failed"); }, "abc"},
      {"resize longer", "abc",
       [](SString& s) { return std::string(s.resize(10) ? s.text : "failed"); }, "abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SString s(c.start);
    EXPECT_EQ(c.edit(s), c.want);
    EXPECT_EQ(s.length(), std::string(c.want).size());
  }
}

TEST(SString, Find) {
  const size_t kNone = static_cast<size_t>(-1);
  struct Case {
    const char* text;
    char ch;
    size_t start;
    size_t want;
  } kCases[] = {
      {"", 'a', 0, kNone}, {"", 'a', 5, kNone}, {"abc", 'c', 1, 2},
      {"abc", 'a', 0, 0},  {"abc", 'z', 0, 0},  {"abc", 'c', 3, kNone},
      {"abc", 'a', 1, 0},  {"abc", '\0', 0, 0}, {"a>b>c", '>', 2, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.ch + " / " + std::to_string(c.start));
    EXPECT_EQ(SString(c.text).find(c.ch, c.start), c.want);
  }
}

TEST(SString, Occurrences) {
  struct Case {
    const char* text;
    char ch;
    bool casesensitive;
    size_t want;
  } kCases[] = {
      {"A_a", 'a', true, 1}, {"A_a", 'a', false, 2},   {"A_a", 'A', false, 2},
      {"", 'a', false, 0},   {"a_b_c_", '_', true, 3}, {"\xC4\xE4", '\xE4', false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SString(c.text).occurrences(c.ch, c.casesensitive), c.want);
  }
}

TEST(SString, CopiesAreIndependent) {
  SString a("one");
  SString b(a);
  b.append("two");
  SString c;
  c = b;
  c.erase(0, 3);
  EXPECT_STREQ(a.text, "one");
  EXPECT_STREQ(b.text, "onetwo");
  EXPECT_STREQ(c.text, "two");
}

TEST(SString, FailedAllocationThrowsAndLeavesText) {
  SString s("keep");
  for (size_t n : {static_cast<size_t>(-1), static_cast<size_t>(-1) / 2}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(s.resize(n), std::bad_alloc);
    EXPECT_STREQ(s.text, "keep");
  }
}

TEST(SString, AdoptTakesTheBufferItself) {
  SString s("old");
  char* buffer = static_cast<char*>(std::malloc(4));
  std::memcpy(buffer, "new", 4);
  s.adopt(buffer);
  EXPECT_EQ(s.text, buffer);
  EXPECT_STREQ(s.text, "new");
}

}  // namespace
