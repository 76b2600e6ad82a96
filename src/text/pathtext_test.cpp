// Tests for the lexical path helpers.
#include "text/pathtext.h"

#include <gtest/gtest.h>

namespace brindlemap {
namespace {

TEST(PathText, Normalize) {
  struct Case {
    const char* in;
    const char* want;
  } kCases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"a//b/./c/../d/", "a/b/d"},
      {"/srv//docs/", "/srv/docs"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../a/../../b", "../../b"},
      {"./a", "a"},
      {"/a/b/../../..", "/"},
      {"a/.../b", "a/.../b"},
      {"..a/b..", "..a/b.."},
  };
  // "a/.../b" and "..a/b.." check that only a part that is exactly "." or ".." is special, not any
  // part with dots. "a/../.." leaves one ".." because the first uses up a.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalizepath(c.in), c.want);
  }
}

TEST(PathText, Relative) {
  struct Case {
    const char* from;
    const char* to;
    const char* want;
  } kCases[] = {
      {"/srv/docs", "/srv/docs/a.html", "a.html"},
      {"/srv/pub", "/srv/docs/a.html", "../docs/a.html"},
      {"/srv/www/x/y", "/srv/docs/a.html", "../../../docs/a.html"},
      {"/", "/a/b.html", "a/b.html"},
      {"/a/b", "/", "../.."},
      {"/a", "/a", "."},
      {"/a", "/a/b/c", "b/c"},
      {"/a/b", "/a", ".."},
      {"/ab", "/a/b", "../a/b"},  // parts compare whole, not by prefix
      {"/srv/docs/", "/srv//docs/./sub/../a.html", "a.html"},
  };
  // From "/a/b" to "/" the target has no parts, so the result is the climb alone, "../..". The
  // last row needs both arguments normalised before their parts can match.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(relativepath(c.from, c.to), c.want);
  }
}

TEST(PathText, JoinUrl) {
  struct Case {
    const char* base;
    const char* rel;
    const char* want;
  } kCases[] = {
      {"https://example.org/docs", "a.html", "https://example.org/docs/a.html"},
      {"https://example.org/docs/", "a.html", "https://example.org/docs/a.html"},
      {"https://example.org/docs//", "/a.html", "https://example.org/docs/a.html"},
      {"https://example.org", "sub/a%20b.html", "https://example.org/sub/a%20b.html"},
      {"https://example.org/docs", "../up.html", "https://example.org/docs/../up.html"},
      {"https://example.org/docs", "./a.html", "https://example.org/docs/a.html"},
      {"https://example.org/docs", ".", "https://example.org/docs/"},
      {"https://example.org/docs", "", "https://example.org/docs/"},
      {"HTTPS://Example.ORG/Docs?x=1", "a", "HTTPS://Example.ORG/Docs?x=1/a"},
  };
  // Only slashes at the end of base are removed, so the "//" after the scheme survives. The
  // "../up.html" row shows that ".." is not resolved, and the "?x=1" row that base is joined as
  // plain text, without being parsed as a URL or changed in case.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.rel);
    EXPECT_EQ(joinurl(c.base, c.rel), c.want);
  }
}

}  // namespace
}  // namespace brindlemap
