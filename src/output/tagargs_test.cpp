// Tests for tag arguments: value splitting and the filter forms.
#include "output/tagargs.h"

#include <gtest/gtest.h>

#include "collect/filelist.h"

namespace {

TEST(TagArgs, Value) {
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
  struct {
    const char* in;
    bool recognised;
    int32_t key;
    const char* value;
    bool exclude;
  } kCases[] = {
      {"category=news", true, kCategory, "news", false},
      {"CATEGORY!=news", true, kCategory, "news", true},
      {"author=\"Ann\"", true, kAuthor, "Ann", false},
      {"Author!=Bob", true, kAuthor, "Bob", true},
      {"newerthan=1/1/24", true, kDate, "1/1/24", false},
      {"olderThan=2025", true, kDate, "2025", true},
      {"category=", true, kCategory, "", false},
      {"title=x", false, 0, "", false},
      {"category", false, 0, "", false},
      {"categoryx=y", false, 0, "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    int32_t key = 0;
    SString value;
    bool exclude = false;
    EXPECT_EQ(parsefilter(c.in, key, value, exclude), c.recognised);
    EXPECT_EQ(key, c.key);
    EXPECT_STREQ(value.text, c.value);
    EXPECT_EQ(exclude, c.exclude);
  }
}

}  // namespace
