// Tests for FileList: adding, removing and clearing entries, the link invariants; the filter.
#include "collect/filelist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brindlemap;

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

TEST(FileList, NewListIsEmpty) {
  FileList list;
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
}

TEST(FileList, AddReturnsPositionAndLinksAfterLast) {
  FileList list;
  EXPECT_EQ(list.add(), 0);
  FileEntry* only = list.first;
  EXPECT_EQ(only, list.last);
  EXPECT_EQ(only->prev, nullptr);
  EXPECT_EQ(only->next, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(only->text(static_cast<SortKey>(i)).empty());
  EXPECT_EQ(only->size, 0);
  EXPECT_EQ(only->mtime.tv_sec, 0);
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
    FileList list;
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
  FileList list;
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
  FileList list;
  list.add();
  FileEntry* e = list.first;
  EXPECT_EQ(&e->text(SortKey::kFilename), &e->filename);
  EXPECT_EQ(&e->text(SortKey::kTitle), &e->title);
  EXPECT_EQ(&e->text(SortKey::kDescription), &e->description);
  EXPECT_EQ(&e->text(SortKey::kCategory), &e->category);
  EXPECT_EQ(&e->text(SortKey::kDate), &e->date);
  EXPECT_EQ(&e->text(SortKey::kAuthor), &e->author);
}

TEST(Filter, ExcludesByTextOrDate) {
  FileEntry entry;
  entry.category = "news, sport";
  entry.author = "Ann";
  entry.date = "5/6/2024";
  struct {
    SortKey key;
    const char* text;
    bool exclude;
    bool want;  // excluded
  } kCases[] = {
      {SortKey::kCategory, "", false, false},  // no filter
      {SortKey::kCategory, "", true, false},
      {SortKey::kCategory, "sport", false, false},
      {SortKey::kCategory, "sport", true, true},
      {SortKey::kCategory, "Sport", false, true},  // letter case counts
      {SortKey::kAuthor, "Bob", false, true},
      {SortKey::kAuthor, "Bob", true, false},
      {SortKey::kDate, "5/6/2024", false, false},  // newer than or on the date
      {SortKey::kDate, "5/6/2024", true, false},   // older than or on the date
      {SortKey::kDate, "6/6/2024", false, true},
      {SortKey::kDate, "1/1/2025", true, false},
      {SortKey::kDate, "1/1/2020", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.key) << c.text << c.exclude);
    Filter filter;
    std::string copied = c.text;
    EXPECT_EQ(filter.setfilter(c.key, copied.c_str(), c.exclude), 0);
    copied = "changed";  // the filter keeps its own copy
    EXPECT_EQ(filter.excludes(entry), c.want);
  }
}

}  // namespace
