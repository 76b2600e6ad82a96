// Tests for FileList: adding, removing and clearing entries; the filter.
#include "collect/filelist.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace brindlemap;

namespace {

// The file names in list order.
std::vector<std::string> walk(const FileList& list) {
  std::vector<std::string> names;
  for (const FileEntry& e : list) names.push_back(e.filename.text);
  // Checks on every walk that size() agrees with the number of entries the iterators pass.
  EXPECT_EQ(list.size(), names.size());
  return names;
}

void addnamed(FileList& list, const char* name) {
  list.add().filename.assign(name);
}

TEST(FileList, AddAppendsEmptyEntries) {
  FileList list;
  EXPECT_TRUE(list.empty());
  // This reference points into the list's storage and holds only until the next add, so all its
  // uses come before the second entry is added.
  FileEntry& only = list.add();
  // Keys 0 to 5 are the six texts; the two after them would only test the file name again.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(only.text(static_cast<SortKey>(i)).empty());
  EXPECT_EQ(only.size, 0);
  EXPECT_EQ(only.mtime.tv_sec, 0);
  // Written through the reference after add returned; the walk below finds "a" only if add gave
  // back the stored entry itself.
  only.filename = "a";
  FileEntry moved;
  moved.filename = "b";
  list.add(std::move(moved));
  addnamed(list, "c");
  EXPECT_EQ(walk(list), (std::vector<std::string>{"a", "b", "c"}));
}

// An empty list takes the entries whole; a list with entries keeps them first.
TEST(FileList, AppendTakesEntriesInOrder) {
  auto entries = [](std::vector<const char*> names) {
    std::vector<FileEntry> made(names.size());
    for (size_t i = 0; i < names.size(); ++i) made[i].filename = names[i];
    return made;
  };
  FileList list;
  std::vector<FileEntry> first = entries({"a", "b"});
  list.append(std::move(first));
  // Looks at the vector after the move on purpose: append promises to leave it empty, in the
  // branch that takes the storage whole as well as in the one that moves single entries.
  EXPECT_TRUE(first.empty());
  std::vector<FileEntry> more = entries({"c", "d"});
  list.append(std::move(more));
  EXPECT_TRUE(more.empty());
  // Appending nothing to a filled list must leave its entries as they are.
  list.append(std::vector<FileEntry>{});
  EXPECT_EQ(walk(list), (std::vector<std::string>{"a", "b", "c", "d"}));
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
    // remove needs the address of the element inside the list, so the pointer is taken through the
    // iterator; -1 stands for the null case, which must change nothing.
    const FileEntry* e = c.which >= 0 ? &*(list.begin() + c.which) : nullptr;
    list.remove(e);
    EXPECT_EQ(walk(list), c.want);
  }
}

TEST(FileList, RemoveOnlyEntryAndClear) {
  FileList list;
  addnamed(list, "a");
  list.remove(&*list.begin());
  EXPECT_TRUE(list.empty());
  // The list is already empty here, so this and the clear after it show that both calls accept an
  // empty list.
  list.remove(nullptr);
  list.clear();
  EXPECT_TRUE(list.empty());
  for (const char* n : {"a", "b", "c", "d"}) addnamed(list, n);
  list.clear();
  EXPECT_TRUE(list.empty());
  // Also checks the iterators, since a range-for over the cleared list must run no step.
  EXPECT_EQ(list.begin(), list.end());
}

TEST(FileList, TextsByKey) {
  FileList list;
  FileEntry* e = &list.add();
  // Compares addresses, not contents: all six texts are empty here, so equal contents would not
  // show which member was returned.
  EXPECT_EQ(&e->text(SortKey::kFilename), &e->filename);
  EXPECT_EQ(&e->text(SortKey::kTitle), &e->title);
  EXPECT_EQ(&e->text(SortKey::kDescription), &e->description);
  EXPECT_EQ(&e->text(SortKey::kCategory), &e->category);
  EXPECT_EQ(&e->text(SortKey::kDate), &e->date);
  EXPECT_EQ(&e->text(SortKey::kAuthor), &e->author);
}

TEST(Filter, ExcludesByTextOrDate) {
  FileEntry entry;
  // The word looked for stands at the end of a longer text, so the filter must find it anywhere
  // and not only as the whole value.
  entry.category = "news, sport";
  entry.author = "Ann";
  entry.date = "5/6/2024";
  // With exclude the sense is turned round: "sport" keeps the entry without it and drops it with
  // it. The date cases test both sides and the day itself, which is kept either way. An empty text
  // excludes nothing, whatever exclude says.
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
    // The text lives in a string that can be overwritten after setfilter; a filter that kept only
    // the pointer would then test against other bytes.
    std::string copied = c.text;
    filter.setfilter(c.key, copied.c_str(), c.exclude);
    copied = "changed";  // the filter keeps its own copy
    EXPECT_EQ(filter.excludes(entry), c.want);
  }
}

}  // namespace
