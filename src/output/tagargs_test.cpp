// Tests for tag arguments: value splitting and the filter forms.
#include "output/tagargs.h"

#include <gtest/gtest.h>

#include "collect/filelist.h"

using namespace brindlemap;

namespace {

TEST(TagArgs, Value) {
  // Only '=' and '"' separate, so the '!' of "category!=Old" stays in the first piece. In the
  // sixth case "x" is the first piece, the whole run =="= is skipped, and "y" ends at the next
  // quote; "z" is never reached.
  struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"category=News", "News"},
      {"category=\"News\"", "News"},
      {"category=", ""},
      {"category", ""},
      {"=a=b", "b"},
      {"x==\"=y\"=z", "y"},
      {"category!=Old", "Old"},
      {"liststyle=my.style", "my.style"},
      {"sortby=Date", "Date"},
      {"\"\"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_STREQ(argvalue(c.in).text, c.want);
  }
}

TEST(TagArgs, FilterForms) {
  // Each prefix includes its '=', which is why "category" and "categoryx=y" match no form and
  // "category!=" is not taken for "category=".
  struct {
    const char* in;
    bool recognised;
    SortKey key;
    const char* value;
    bool exclude;
  } kCases[] = {
      {"category=news", true, SortKey::kCategory, "news", false},
      {"CATEGORY!=news", true, SortKey::kCategory, "news", true},
      {"author=\"Ann\"", true, SortKey::kAuthor, "Ann", false},
      {"Author!=Bob", true, SortKey::kAuthor, "Bob", true},
      {"newerthan=1/1/24", true, SortKey::kDate, "1/1/24", false},
      {"olderThan=2025", true, SortKey::kDate, "2025", true},
      {"category=", true, SortKey::kCategory, "", false},
      {"title=x", false, SortKey::kFilename, "", false},
      {"category", false, SortKey::kFilename, "", false},
      {"categoryx=y", false, SortKey::kFilename, "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    // For a refused argument the table expects these starting values back, which checks that
    // parsefilter left all three outputs untouched.
    SortKey key = SortKey::kFilename;
    SString value;
    bool exclude = false;
    EXPECT_EQ(parsefilter(c.in, key, value, exclude), c.recognised);
    EXPECT_EQ(key, c.key);
    EXPECT_STREQ(value.text, c.value);
    EXPECT_EQ(exclude, c.exclude);
  }
}

}  // namespace
