// Tests for a tree page's place: path, ancestors' links, subfolders and the way to the start.
#include "output/treeplace.h"

#include <gtest/gtest.h>

using namespace brindlemap;

namespace {

// . holds std (std/collections, std/io) and "a b"; std/io was not listed.
std::vector<TreeDir> walk() {
  std::vector<TreeDir> dirs(5);
  dirs[0].name = ".";
  // The indexes stand in name order, "a b" (4) before "std" (1), so subfolders that came out in
  // the order of dirs would fail the first test.
  dirs[0].subdirs = {4, 1};
  dirs[0].documents = 9;
  dirs[1].name = "std";
  dirs[1].parent = 0;
  dirs[1].subdirs = {2, 3};
  // A folder's count takes in the folders below it: std's 5 includes the 3 of collections.
  dirs[1].documents = 5;
  dirs[2].name = "collections";
  dirs[2].parent = 1;
  dirs[2].documents = 3;
  dirs[3].name = "io";
  dirs[3].parent = 1;
  dirs[3].listed = false;
  dirs[4].name = "a b";
  dirs[4].parent = 0;
  dirs[4].documents = 1;
  // Index 3 is left out, so io stays the one folder without a page.
  for (size_t i : {0, 1, 2, 4}) dirs[i].listed = true;
  return dirs;
}

TEST(TreePlace, PathAncestorsAndSubfolders) {
  const std::vector<TreeDir> dirs = walk();
  // The default base suits the start's page, with relative links. For the other pages fromstart is
  // set first, since it must name the same folder as the index passed.
  LinkBase base;
  TreePlace start = treeplace(dirs, 0, "index.html", base, "Docs");
  EXPECT_TRUE(start.path.empty());
  EXPECT_TRUE(start.ancestors.empty());
  EXPECT_EQ(start.root, "");
  ASSERT_EQ(start.subfolders.size(), 2u);
  // Only the href is encoded; the blank stays raw in the name.
  EXPECT_EQ(start.subfolders[0].href, "a%20b/index.html");
  EXPECT_EQ(start.subfolders[0].name, "a b");
  EXPECT_EQ(start.subfolders[0].documents, 1u);
  EXPECT_EQ(start.subfolders[1].href, "std/index.html");
  EXPECT_EQ(start.subfolders[1].documents, 5u);

  base.fromstart = "std";
  TreePlace std_ = treeplace(dirs, 1, "index.html", base, "Docs");
  ASSERT_EQ(std_.subfolders.size(), 1u);  // io was not listed: it has no page
  EXPECT_EQ(std_.subfolders[0].href, "collections/index.html");

  base.fromstart = "std/collections";
  // A page name other than "index.html" shows that the ancestors' links use the name passed in.
  TreePlace deep = treeplace(dirs, 2, "page.html", base, "Docs");
  EXPECT_EQ(placepath(deep), "std / collections");
  // One "../" for each name in the path: two from std/collections to the start, and one to std.
  EXPECT_EQ(deep.root, "../../");
  ASSERT_EQ(deep.ancestors.size(), 2u);
  EXPECT_EQ(deep.ancestors[0].href, "../../page.html");
  EXPECT_EQ(deep.ancestors[0].name, "Docs");
  EXPECT_EQ(deep.ancestors[1].href, "../page.html");
  EXPECT_EQ(deep.ancestors[1].name, "std");
  EXPECT_TRUE(deep.subfolders.empty());

  // fromstart is still "std/collections". With a base URL, an ancestor's link is that URL, the
  // ancestor's own path and the page name, with no "../".
  base.baseurl = "https://example.org/docs/";
  TreePlace absolute = treeplace(dirs, 2, "index.html", base, "Docs");
  EXPECT_EQ(absolute.ancestors[0].href, "https://example.org/docs/index.html");
  EXPECT_EQ(absolute.ancestors[1].href, "https://example.org/docs/std/index.html");
}

}  // namespace
