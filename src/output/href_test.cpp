// Tests for links as a page writes them: relative from another directory, absolute from a base.
#include "output/href.h"

#include <gtest/gtest.h>

#include <string>

using namespace brindlemap;

namespace {

TEST(Href, DocumentsAndPagesFromEveryBase) {
  struct {
    const char* what;
    LinkBase base;
    const char* path;
    const char* want;
  } kCases[] = {
      {"the page beside its documents", {}, "a b#?.html", "a%20b%23%3F.html"},
      {"from another directory", {"../docs", "", ""}, "a b.html", "../docs/a%20b.html"},
      {"encoded part by part", {"../my docs", "", ""}, "50%.html", "../my%20docs/50%25.html"},
      {"from a base url", {"", "https://ex.org/d/", ""}, "a b.html",
       "https://ex.org/d/a%20b.html"},
      {"a base ignores where the page is", {"../docs", "https://ex.org/d", ""}, "a.html",
       "https://ex.org/d/a.html"},
      {"below the start", {"", "https://ex.org/d", "s t/u"}, "x.html",
       "https://ex.org/d/s%20t/u/x.html"},
      {"a subdirectory's page", {}, "sub dir/index.html", "sub%20dir/index.html"},
      {"the parent's page", {}, "../index.html", "../index.html"},
      {"the parent's page from a base", {"", "https://ex.org/d/", "s/u"}, "../index.html",
       "https://ex.org/d/s/index.html"},
      {"the start's page from a base", {"", "https://ex.org/d/", "s"}, "../index.html",
       "https://ex.org/d/index.html"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(relativehref(c.path, c.base), c.want);
  }
}

// A colon is encoded too, since one in the first part of a relative link would be read as the end
// of a scheme.
TEST(Href, PathHrefKeepsTheSlashesOnly) {
  EXPECT_EQ(pathhref("a b/c:d/e.html"), "a%20b/c%3Ad/e.html");
  EXPECT_EQ(pathhref("../x"), "../x");
  EXPECT_EQ(pathhref(""), "");
}

}  // namespace
