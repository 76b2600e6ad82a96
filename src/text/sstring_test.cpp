// Tests for SString: assigning, copying, moving, and failed allocations.
#include "text/sstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

using namespace brindlemap;

namespace {

// Checks what SString holds and which buffer holds it, reading the public text pointer: contents
// are compared as C strings, ownership by comparing addresses. Each test builds its own objects,
// and Editing runs a table of edits from a given start text.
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
    // The lambdas capture nothing, so a plain function pointer can hold them. Each returns a
    // std::string copy, so the comparison does not depend on the buffer afterwards.
    std::string (*edit)(SString&);
    const char* want;
  } kCases[] = {
      {"assign empty", "abc", [](SString& s) { return std::string(s.assign("").text); }, ""},
      {"assign SString", "abc",
       [](SString& s) { return std::string(s.assign(SString("xyz")).text); }, "xyz"},
      {"assign self", "abc", [](SString& s) { return std::string(s.assign(s).text); }, "abc"},
      {"resize shorter", "abcdef",
       [](SString& s) { s.resize(3); return std::string(s.text); }, "abc"},
      {"resize longer", "abc",
       [](SString& s) { s.resize(10); return std::string(s.text); }, "abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SString s(c.start);
    EXPECT_EQ(c.edit(s), c.want);
    // length() counts up to the first NUL, so it is still 3 after resize(10) on "abc".
    EXPECT_EQ(s.length(), std::string(c.want).size());
  }
}

TEST(SString, CopiesAreIndependentAndMovesTakeTheBuffer) {
  SString a("one");
  SString b(a);
  b.assign("two");
  SString c;
  c = b;
  c.assign("three");
  EXPECT_STREQ(a.text, "one");
  EXPECT_STREQ(b.text, "two");
  EXPECT_STREQ(c.text, "three");
  // The same address seen in d and then in a shows that both moves hand the buffer over instead of
  // copying it.
  const char* buffer = c.text;
  SString d(std::move(c));
  EXPECT_EQ(d.text, buffer);
  EXPECT_STREQ(c.text, "");  // NOLINT(bugprone-use-after-move): moved-from is the empty text
  a = std::move(d);
  EXPECT_EQ(a.text, buffer);
  EXPECT_STREQ(d.text, "");  // NOLINT(bugprone-use-after-move)
}

TEST(SString, FailedAllocationThrowsAndLeavesText) {
  SString s("keep");
  // For the first size n + 1 would wrap to 0, so resize refuses it before allocating; for the
  // second n + 1 still fits a size_t, and it is malloc that fails.
  for (size_t n : {static_cast<size_t>(-1), static_cast<size_t>(-1) / 2}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(s.resize(n), std::bad_alloc);
    EXPECT_STREQ(s.text, "keep");
  }
}

TEST(SString, AdoptTakesTheBufferItself) {
  SString s("old");
  // The buffer must come from malloc because SString releases it with free. After adopt it belongs
  // to s, so the test does not free it.
  char* buffer = static_cast<char*>(std::malloc(4));
  std::memcpy(buffer, "new", 4);
  s.adopt(buffer);
  EXPECT_EQ(s.text, buffer);
  EXPECT_STREQ(s.text, "new");
}

}  // namespace
