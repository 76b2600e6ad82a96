// Tests for FileList: adding, removing and clearing entries, the link invariants, the filter.
#include "collect/filelist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/liststyle.h"

namespace {

// Checks the invariants and returns the file names from first to last.
std::vector<std::string> walk(const FileList& list) {
  std::vector<std::string> names;
  const FileEntry* prev = nullptr;
  for (const FileEntry* e = list.first; e != nullptr; e = e->next) {
    EXPECT_EQ(e->prev, prev);
    names.push_back(e->filename.text);
    prev = e;
  }
  EXPECT_EQ(list.last, prev);
  EXPECT_EQ(static_cast<size_t>(list.count), names.size());
  return names;
}

void addnamed(FileList& list, const char* name) {
  ASSERT_GE(list.add(), 0);
  list.last->filename.assign(name);
}

TEST(FileList, NewListIsEmptyWithDefaultStyleAndNoFilter) {
  FileList list(false);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.style, &liststyles[0]);
  EXPECT_TRUE(list.filtertext.empty());
  EXPECT_TRUE(list.scanname.empty());
  EXPECT_EQ(list.filterkey, kFilename);
  EXPECT_EQ(list.filterexcl, 0);
}

TEST(FileList, AddReturnsPositionAndLinksAfterLast) {
  FileList list(false);
  EXPECT_EQ(list.add(), 0);
  FileEntry* only = list.first;
  EXPECT_EQ(only, list.last);
  EXPECT_EQ(only->prev, nullptr);
  EXPECT_EQ(only->next, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(only->text(i)->empty());
  EXPECT_EQ(list.add(), 1);
  EXPECT_EQ(list.last->prev, only);
  EXPECT_EQ(list.add(), 2);
  EXPECT_EQ(walk(list).size(), 3u);
}

TEST(FileList, Remove) {
  struct Case {
    const char* name;
    int which;  // position to remove, -1 for null
    std::vector<std::string> want;
  } kCases[] = {
      {"first", 0, {"b", "c"}},
      {"middle", 1, {"a", "c"}},
      {"last", 2, {"a", "b"}},
      {"null", -1, {"a", "b", "c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FileList list(false);
    for (const char* n : {"a", "b", "c"}) addnamed(list, n);
    FileEntry* e = nullptr;
    if (c.which >= 0) {
      e = list.first;
      for (int i = 0; i < c.which; ++i) e = e->next;
    }
    list.remove(e);
    EXPECT_EQ(walk(list), c.want);
  }
}

TEST(FileList, RemoveOnlyEntryAndClear) {
  FileList list(false);
  addnamed(list, "a");
  list.remove(list.first);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  list.remove(nullptr);
  list.clear();
  EXPECT_EQ(list.count, 0);
  for (const char* n : {"a", "b", "c", "d"}) addnamed(list, n);
  list.clear();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
}

TEST(FileList, TextsByKey) {
  FileList list(false);
  list.add();
  FileEntry* e = list.first;
  EXPECT_EQ(e->text(kFilename), &e->filename);
  EXPECT_EQ(e->text(kTitle), &e->title);
  EXPECT_EQ(e->text(kDescription), &e->description);
  EXPECT_EQ(e->text(kCategory), &e->category);
  EXPECT_EQ(e->text(kDate), &e->date);
  EXPECT_EQ(e->text(kAuthor), &e->author);
  EXPECT_EQ(e->text(6), nullptr);
  EXPECT_EQ(e->text(-1), nullptr);
}

TEST(FileList, SetFilterCopiesTextAndStaysSet) {
  FileList list(false);
  std::string text = "news";
  EXPECT_EQ(list.setfilter(kCategory, text.c_str(), true), 0);
  text = "gone";
  EXPECT_EQ(list.filterkey, kCategory);
  EXPECT_STREQ(list.filtertext.text, "news");
  EXPECT_EQ(list.filterexcl, 1);
  list.setfilter(kAuthor, "ann", false);
  EXPECT_EQ(list.filterkey, kAuthor);
  EXPECT_STREQ(list.filtertext.text, "ann");
  EXPECT_EQ(list.filterexcl, 0);
}

TEST(FileList, SetListStyleKeepsStyleForUnknownNumbers) {
  FileList list(false);
  list.setliststyle(3);
  EXPECT_EQ(list.style, &liststyles[3]);
  list.setliststyle(7);
  list.setliststyle(-1);
  EXPECT_EQ(list.style, &liststyles[3]);
  list.defaultstyle();
  EXPECT_EQ(list.style, &liststyles[0]);
}

}  // namespace
