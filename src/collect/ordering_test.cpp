// Tests for entry ordering: the comparisons and the sort order with its ties.
#include "collect/ordering.h"

#include <gtest/gtest.h>

#include <cstddef>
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

// A list whose entries carry the given texts under key; at(k) is the k-th added until the list
// is sorted. Each entry's creation number is kept in its inode, which no ordering reads.
struct Fixture {
  FileList list;

  Fixture(SortKey key, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
      FileEntry& e = list.add();
      e.inode = list.size() - 1;
      e.text(key).assign(t.c_str());
    }
  }

  FileEntry& at(size_t k) { return *(list.begin() + static_cast<std::ptrdiff_t>(k)); }
  const FileEntry& at(size_t k) const { return *(list.begin() + static_cast<std::ptrdiff_t>(k)); }

  // The entries' creation numbers in list order.
  std::vector<int> order() const {
    std::vector<int> got;
    for (const FileEntry& e : list) got.push_back(static_cast<int>(e.inode));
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
  FileEntry a;
  FileEntry b;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.key) << " '" << c.a << "' '" << c.b << "'");
    // The other texts are ordered the other way, so reading the wrong one shows.
    for (SortKey k : kKeys) {
      const bool named = k == c.key;
      a.text(k).assign(named ? c.a : "z");
      b.text(k).assign(named ? c.b : "a");
    }
    EXPECT_EQ(compareentries(&a, &b, c.key), c.want);
    EXPECT_STREQ(a.text(c.key).text, c.a);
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
    f.list.sortentries(c.key, c.direction);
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
  for (const FileEntry& e : f.list) titles += e.title.text;
  EXPECT_EQ(titles, "edcba");
}

// The order a selection sort gives, written out on a vector of creation numbers: each pass takes
// the first best entry at or after its position and exchanges it with the entry there. This
// literal algorithm is what the program's order is defined by; the list's sort must match it.
std::vector<int> selectionsort(const Fixture& f, SortKey key, int32_t direction,
                               bool natural = false) {
  std::vector<int> at(f.list.size());
  for (size_t k = 0; k < at.size(); ++k) at[k] = static_cast<int>(k);
  for (size_t i = 0; i < at.size(); ++i) {
    size_t best = i;
    for (size_t c = i + 1; c < at.size(); ++c) {
      const int v = compareentries(&f.at(at[c]), &f.at(at[best]), key, natural);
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
    Fixture f(key, texts);
    const std::vector<int> want = selectionsort(f, key, direction);
    f.list.sortentries(key, direction);
    ASSERT_EQ(f.order(), want);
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
    Fixture f(kFilename, std::vector<std::string>(n));
    for (size_t k = 0; k < n; ++k) {
      f.at(k).size = static_cast<int64_t>(rng() % 4) * 1000;
      // Times that differ in the nanoseconds only, or in the seconds only.
      f.at(k).mtime = timespec{static_cast<time_t>(rng() % 3), static_cast<long>(rng() % 3)};
    }
    const std::vector<int> want = selectionsort(f, key, direction);
    f.list.sortentries(key, direction);
    ASSERT_EQ(f.order(), want);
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
    Fixture f(c.key, texts);
    for (size_t k = 0; k < c.entries.size(); ++k) {
      if (c.key != kFilename) f.at(k).filename.assign(c.entries[k].first.c_str());
    }
    EXPECT_EQ(selectionsort(f, c.key, c.direction, true), c.want);
    f.list.sortentries(c.key, c.direction, true);
    EXPECT_EQ(f.order(), c.want);
  }
}
