// Tests for the tree walk and the name patterns: which directories and names it finds.
#include "collect/treewalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "collect/namepattern.h"
#include "scratchdir.h"

using namespace brindlemap;

namespace {

TEST(NamePatterns, DefaultIncludeAndExclude) {
  struct {
    std::vector<std::string> include, exclude;
    const char* name;
    bool want;
  } kCases[] = {
      {{}, {}, "a.html", true},
      {{}, {}, "a.HtMl", true},
      {{}, {}, ".a.html", false},
      {{}, {}, ".html", false},
      {{}, {}, "a.htm", false},
      {{"*.htm"}, {}, "a.htm", true},
      {{"*.htm"}, {}, "a.html", false},
      {{"*"}, {}, ".profile", false},
      {{".*"}, {}, ".profile", true},
      {{"*.html", ".*"}, {}, ".x", true},
      {{}, {"*_source.html"}, "a_source.html", false},
      {{}, {"*_source.html"}, "a_source.HTML", true},
      {{"*.[hx]*"}, {"*.xml"}, "a.xhtml", true},
      {{"*.[hx]*"}, {"*.xml"}, "a.xml", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NamePatterns patterns{c.include, c.exclude};
    EXPECT_EQ(patterns.matches(c.name), c.want);
  }
  EXPECT_EQ(NamePatterns{}.label(), "*.html");
  EXPECT_EQ((NamePatterns{{"*.md", "*.rst"}, {}}.label()), "*.md *.rst");
}

class TreeWalkTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  ScratchDir scratch_{"treewalk-test"};
};

// "path: names | subdirectories" for each directory the walk kept.
std::vector<std::string> describe(const std::vector<TreeDir>& dirs) {
  std::vector<std::string> out;
  for (const TreeDir& dir : dirs) {
    std::string line = dir.path + (dir.path == "." ? " " : "") + (dir.listed ? ":" : " (failed):");
    for (const std::string& name : dir.names) line += " " + name;
    line += " |";
    for (size_t sub : dir.subdirs) line += " " + dirs[sub].name;
    if (dir.hasdocuments) line += " *";
    out.push_back(line);
  }
  return out;
}

TEST_F(TreeWalkTest, DirectoriesLinksAndDepth) {
  for (const char* dir : {"a", "a/b", "a/b/c", "e", ".git", "z"}) ASSERT_EQ(mkdir(dir, 0755), 0);
  for (const char* file : {"top.html", "a/b/c/deep.html", ".git/x.html", "z/z.html", "e/t.txt"}) {
    putfile(file, "<title>x</title>");
  }
  ASSERT_EQ(symlink("..", "a/up"), 0);
  ASSERT_EQ(symlink("top.html", "link.html"), 0);
  int failures = -1;
  EXPECT_EQ(describe(walktree(".", -1, NamePatterns{}, failures)),
            (std::vector<std::string>{". : link.html top.html | a z *", "a: | b *",
                                      "a/b: | c *", "a/b/c: deep.html | *", "e: |",
                                      "z: z.html | *"}));
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(describe(walktree(".", 1, NamePatterns{}, failures)),
            (std::vector<std::string>{". : link.html top.html | z *", "a: |", "e: |",
                                      "z: z.html | *"}));
  EXPECT_EQ(describe(walktree(".", 0, NamePatterns{}, failures)),
            (std::vector<std::string>{". : link.html top.html | *"}));
}

TEST_F(TreeWalkTest, AStartThatCannotBeListed) {
  int failures = 0;
  testing::internal::CaptureStderr();
  std::vector<TreeDir> dirs = walktree("missing", -1, NamePatterns{}, failures);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "missing: No such file or directory\n");
  EXPECT_EQ(failures, 1);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_FALSE(dirs[0].listed);
}

}  // namespace
