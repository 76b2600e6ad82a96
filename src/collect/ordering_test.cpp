// Tests for entry ordering: the comparisons, the sort order with its ties, broken links.
#include "collect/ordering.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace brindlemap;

namespace {

constexpr SortKey kFilename = SortKey::kFilename;
constexpr SortKey kTitle = SortKey::kTitle;
constexpr SortKey kDescription = SortKey::kDescription;
constexpr SortKey kCategory = SortKey::kCategory;
constexpr SortKey kDate = SortKey::kDate;
constexpr SortKey kAuthor = SortKey::kAuthor;
constexpr SortKey kKeys[] = {kFilename, kTitle, kDescription, kCategory, kDate, kAuthor};

// A list whose entries carry the given texts under key; entries[k] is the k-th added.
struct Fixture {
  FileList list;
  std::vector<FileEntry*> entries;

  Fixture(SortKey key, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
      EXPECT_GE(list.add(), 0);
      FileEntry* e = list.last;
      e->text(key).assign(t.c_str());
      entries.push_back(e);
    }
  }

  // Checks the list invariants and returns the entries' creation numbers from first to last.
  std::vector<int> order() const {
    std::vector<int> got;
    const FileEntry* before = nullptr;
    for (const FileEntry* e = list.first; e != nullptr && got.size() <= entries.size();
         e = e->next) {
      EXPECT_EQ(e->prev, before);
      int index = -1;
      for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k] == e) index = static_cast<int>(k);
      }
      got.push_back(index);
      before = e;
    }
    EXPECT_EQ(list.last, before);
    EXPECT_EQ(static_cast<size_t>(list.count), got.size());
    return got;
  }
};

TEST(Ordering, CompareEntries) {
  struct Case {
    SortKey key;
    const char* a;
    const char* b;
    int want;
  } kCases[] = {
      {kFilename, "Zeta.html", "alpha.html", -1},
      {kFilename, "alpha.html", "Zeta.html", 1},
      {kTitle, "abc", "abcd", -1},
      {kTitle, "same", "same", 0},
      {kTitle, "a", "z", -1},  // -1, not the byte difference
      {kCategory, "\xe9t\xe9", "zoo", 1},
      {kAuthor, "", "a", -1},
      {kDescription, "_a*b|", "ab", 0},
      {kDescription, "**x**", "x", 0},
      {kDescription, "a_c", "ab", 1},
      {kDescription, "***", "", 1},  // only marks: compared unchanged
      {kDescription, "|", "_", 1},
      {kDescription, "***", "a", -1},
      {kDescription, "", "", 0},
      {kDate, "1/2/01", "31/12/00", 1},
      {kDate, "01-12-25", "02-01-01", 24},
  };
  FileList list;
  list.add();
  list.add();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.key) << " '" << c.a << "' '" << c.b << "'");
    // The other texts are ordered the other way, so reading the wrong one shows.
    for (SortKey k : kKeys) {
      const bool named = k == c.key;
      list.first->text(k).assign(named ? c.a : "z");
      list.last->text(k).assign(named ? c.b : "a");
    }
    EXPECT_EQ(compareentries(list.first, list.last, c.key), c.want);
    EXPECT_STREQ(list.first->text(c.key).text, c.a);
  }
}

TEST(Ordering, CompareDates) {
  struct Case {
    const char* x;
    const char* y;
    int want;
  } kCases[] = {
      {"1/2/01", "31/12/00", 1},
      {"01", "1/1/01", -1},  // middle 0 against 1
      {"March 01", "01", 0},
      {"01-12-25", "02-01-01", 24},
      {"", "5/0/0", -5},
      {"", "", 0},
      {"10", "3", 7},
      {"3rd/Dec/2001", "3/0/2001", 0},
      {"//25--12  2001//", "25/12/2001", 0},
      {"1/1/1/9", "1/1/1", 0},  // a fourth piece is ignored
      {"\t7", "7", 0},
      {"+7", "7", 0},
      {"7x", "7", 0},
      // Pieces saturate instead of wrapping, so huge values keep their order.
      {"99999999999", "0", INT_MAX},
      {"0", "99999999999", -INT_MAX},
      {"99999999999", "2147483647", 0},
      {"2147483647", "2147483646", 1},
      {"1/1/4294967296", "1/1/1", INT_MAX - 1},
      {"1/1/1", "1/1/123456789012345678901234567890", 1 - INT_MAX},
      {"1/4294967297/5", "1/1/5", INT_MAX - 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.x << "' '" << c.y << "'");
    EXPECT_EQ(comparedates(c.x, c.y), c.want);
  }
}

TEST(Ordering, SortEntries) {
  struct Case {
    const char* name;
    SortKey key;
    int32_t direction;
    std::vector<std::string> texts;
    std::vector<int> want;
  } kCases[] = {
      {"empty", kTitle, 0, {}, {}},
      {"one", kTitle, 0, {"x"}, {0}},
      {"capitals first", kFilename, 0, {"alpha.html", "Zeta.html"}, {1, 0}},
      {"prefix first", kFilename, 0, {"ab", "a"}, {1, 0}},
      {"ties ascending", kTitle, 0, {"B", "B", "A"}, {2, 1, 0}},
      {"ties descending", kTitle, 1, {"B", "B", "A"}, {0, 1, 2}},
      {"in order", kCategory, 0, {"a", "b", "b", "c"}, {0, 1, 2, 3}},
      {"reversed", kAuthor, 1, {"a", "b", "c", "d"}, {3, 2, 1, 0}},
      {"direction 2", kTitle, 2, {"c", "a", "b"}, {1, 2, 0}},
      {"direction -1", kTitle, -1, {"c", "a", "b"}, {1, 2, 0}},
      {"marks", kDescription, 0, {"*b*", "a", "***", ""}, {3, 2, 1, 0}},
      {"marks tie", kDescription, 0, {"_b_", "a", "b"}, {1, 0, 2}},
      {"dates", kDate, 0, {"1/2/01", "31/12/00", "01", "1/1/01", ""}, {4, 1, 2, 3, 0}},
      {"dates descending", kDate, 1, {"", "01-12-25", "02-01-01"}, {1, 2, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.key, c.texts);
    EXPECT_TRUE(f.list.sortentries(c.key, c.direction).ok());
    EXPECT_EQ(f.order(), c.want);
  }
}

TEST(Ordering, SortKeepsTextsAndReversesDistinctKeys) {
  Fixture f(kTitle, {"d", "b", "e", "a", "c"});
  f.list.sortentries(kTitle, 0);
  EXPECT_EQ(f.order(), (std::vector<int>{3, 1, 4, 0, 2}));
  f.list.sortentries(kTitle, 1);
  EXPECT_EQ(f.order(), (std::vector<int>{2, 0, 4, 1, 3}));
  std::string titles;
  for (const FileEntry* e = f.list.first; e != nullptr; e = e->next) titles += e->title.text;
  EXPECT_EQ(titles, "edcba");
}

// The order a selection sort gives, written out on a vector of creation numbers: each pass takes
// the first best entry at or after its position and exchanges it with the entry there.
std::vector<int> selectionsort(const Fixture& f, SortKey key, int32_t direction) {
  std::vector<int> at(f.entries.size());
  for (size_t k = 0; k < at.size(); ++k) at[k] = static_cast<int>(k);
  for (size_t i = 0; i < at.size(); ++i) {
    size_t best = i;
    for (size_t c = i + 1; c < at.size(); ++c) {
      const int v = compareentries(f.entries[at[c]], f.entries[at[best]], key);
      if (direction == 1 ? v > 0 : v < 0) best = c;
    }
    std::swap(at[i], at[best]);
  }
  return at;
}

// Few distinct values, so that ties are everywhere; marks, high bytes and odd date forms.
std::string randomtext(std::mt19937& rng, SortKey key) {
  static const char* const kBytes[] = {"a", "B", "b", "|", "_", "*", "\xe9"};
  static const char* const kPieces[] = {"1",     "01",  "2",           "12", "31", "00",
                                        "March", "3rd", "99999999999", "+4", "\t5"};
  static const char* const kSeparators[] = {"/", "-", " ", "//", "- "};
  std::string s;
  if (key == kDate) {
    if (rng() % 4 == 0) s += kSeparators[rng() % 5];
    const unsigned pieces = rng() % 5;
    for (unsigned k = 0; k < pieces; ++k) {
      if (k > 0) s += kSeparators[rng() % 5];
      s += kPieces[rng() % 11];
    }
    if (rng() % 4 == 0) s += kSeparators[rng() % 5];
    return s;
  }
  // Shared stems around multiples of eight bytes make texts that first differ late, or not at
  // all.
  static const char* const kStems[] = {"1234567", "12345678", "123456781234567", "1234567812345678",
                                       "12345678123456781"};
  if (rng() % 2 == 0) s = kStems[rng() % 5];
  const unsigned length = rng() % 4;
  const unsigned alphabet = key == kDescription ? 7 : 3;
  for (unsigned k = 0; k < length; ++k) s += kBytes[rng() % alphabet];
  return s;
}

TEST(Ordering, SortMatchesSelectionSortOnRandomLists) {
  std::mt19937 rng(20240601);
  for (int trial = 0; trial < 400; ++trial) {
    const SortKey key = kKeys[trial % 6];
    const int32_t direction = static_cast<int32_t>(rng() % 3);
    const size_t n = trial < 8 ? static_cast<size_t>(trial) : rng() % 301;
    std::vector<std::string> texts;
    for (size_t k = 0; k < n; ++k) texts.push_back(randomtext(rng, key));
    SCOPED_TRACE(testing::Message() << "trial " << trial << " key " << static_cast<int>(key)
                                    << " direction " << direction << " size " << n);
    Fixture fast(key, texts);
    Fixture slow(key, texts);
    const std::vector<int> want = selectionsort(fast, key, direction);
    ASSERT_TRUE(fast.list.sortentries(key, direction).ok());
    ASSERT_TRUE(sortentriesinplace(slow.list, key, direction).ok());
    ASSERT_EQ(fast.order(), want);
    ASSERT_EQ(slow.order(), want);
  }
}

TEST(Ordering, BrokenLinksEndTheRun) {
  struct Case {
    const char* name;
    bool inplace;
    void (*breakit)(Fixture&);
  } kCases[] = {
      {"prev skips back", false, [](Fixture& f) { f.entries[2]->prev = f.entries[0]; }},
      {"first has a prev", false, [](Fixture& f) { f.entries[0]->prev = f.entries[2]; }},
      {"count too large", false, [](Fixture& f) { f.list.count = 4; }},
      {"count too small", false, [](Fixture& f) { f.list.count = 2; }},
      {"last is wrong", false, [](Fixture& f) { f.list.last = f.entries[1]; }},
      {"adjacent exchange", true, [](Fixture& f) { f.entries[2]->prev = nullptr; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only the last two entries change places when sorted ascending.
    Fixture f(kTitle, {"a", "c", "b"});
    c.breakit(f);
    Status status =
        c.inplace ? sortentriesinplace(f.list, kTitle, 0) : f.list.sortentries(kTitle, 0);
    EXPECT_EQ(status.exitcode, 1);
    EXPECT_EQ(status.message, "bad items!\n");
    // Mend the links so that the list can release its entries.
    f.list.count = 3;
    f.list.first = f.entries[0];
    f.list.last = f.entries[2];
    for (int k = 0; k < 3; ++k) {
      f.entries[k]->prev = k > 0 ? f.entries[k - 1] : nullptr;
      f.entries[k]->next = k < 2 ? f.entries[k + 1] : nullptr;
    }
  }
}

}  // namespace

// Sizes and times with few distinct values: the ranked sort must give the selection sort's
// order, ties included, like the text keys.
TEST(Ordering, SizeAndTimeKeysMatchSelectionSort) {
  std::mt19937 rng(20261222);
  for (int trial = 0; trial < 200; ++trial) {
    const SortKey key = trial % 2 == 0 ? SortKey::kSize : SortKey::kMtime;
    const int32_t direction = static_cast<int32_t>(rng() % 2);
    const size_t n = trial < 6 ? static_cast<size_t>(trial) : rng() % 200;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " key " << static_cast<int>(key)
                                    << " direction " << direction << " size " << n);
    Fixture fast(kFilename, std::vector<std::string>(n));
    Fixture slow(kFilename, std::vector<std::string>(n));
    for (size_t k = 0; k < n; ++k) {
      const int64_t size = static_cast<int64_t>(rng() % 4) * 1000;
      // Times that differ in the nanoseconds only, or in the seconds only.
      const timespec mtime{static_cast<time_t>(rng() % 3), static_cast<long>(rng() % 3)};
      for (Fixture* f : {&fast, &slow}) {
        f->entries[k]->size = size;
        f->entries[k]->mtime = mtime;
      }
    }
    const std::vector<int> want = selectionsort(fast, key, direction);
    ASSERT_TRUE(fast.list.sortentries(key, direction).ok());
    ASSERT_TRUE(sortentriesinplace(slow.list, key, direction).ok());
    ASSERT_EQ(fast.order(), want);
    ASSERT_EQ(slow.order(), want);
  }
}

TEST(Ordering, NaturalOrderWithTiesByFileName) {
  struct Case {
    const char* name;
    SortKey key;
    int32_t direction;
    // (file name, key text) in list order.
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"digits by value", kTitle, 0,
       {{"a", "Chapter 10"}, {"b", "Chapter 2"}, {"c", "chapter 1"}}, {2, 1, 0}},
      {"dotted numbers", kTitle, 0, {{"a", "11.10"}, {"b", "11.2"}, {"c", "11.1"}}, {2, 1, 0}},
      {"descending", kTitle, 1, {{"a", "v2"}, {"b", "v10"}, {"c", "v9"}}, {1, 2, 0}},
      {"equal keys by file name, naturally", kCategory, 0,
       {{"x10", "guide"}, {"x9", "guide"}, {"a", "news"}, {"x1", "guide"}}, {3, 1, 0, 2}},
      {"equal keys by file name, descending too", kCategory, 1,
       {{"x1", "g"}, {"x10", "g"}, {"x9", "g"}}, {1, 2, 0}},
      {"descriptions without their marks", kDescription, 0,
       {{"a", "*Part 10*"}, {"b", "_Part 9_"}, {"c", "|part 1|"}}, {2, 1, 0}},
      {"dates keep their own comparison", kDate, 0,
       {{"b", "01/01/2025"}, {"a", "31/12/2024"}, {"c", "01/01/2025"}}, {1, 0, 2}},
      {"file names", kFilename, 0, {{"page10", ""}, {"Page9", ""}, {"page1", ""}}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (const auto& entry : c.entries) {
      texts.push_back(c.key == kFilename ? entry.first : entry.second);
    }
    Fixture fast(c.key, texts);
    Fixture slow(c.key, texts);
    for (size_t k = 0; k < c.entries.size(); ++k) {
      for (Fixture* f : {&fast, &slow}) {
        if (c.key != kFilename) f->entries[k]->filename.assign(c.entries[k].first.c_str());
      }
    }
    ASSERT_TRUE(fast.list.sortentries(c.key, c.direction, true).ok());
    ASSERT_TRUE(sortentriesinplace(slow.list, c.key, c.direction, true).ok());
    EXPECT_EQ(fast.order(), c.want);
    EXPECT_EQ(slow.order(), c.want);
  }
}
