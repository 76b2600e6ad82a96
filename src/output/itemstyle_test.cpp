// Tests for item style files: the fields filled in for an entry, and finding files beside a
// template.
#include "output/itemstyle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scratchdir.h"

using namespace brindlemap;

namespace {

// The title's "&amp;" is a known reference and stays, while "&bogus;" is none and has its '&'
// escaped. The size is 1536 / 1024 = 1.5 KiB.
TEST(ItemStyle, FillsFieldsAsText) {
  FileList list;
  FileEntry& entry = list.add();
  entry.filename = "Q&A \"1\".html";
  entry.title = "Fish &amp; chips <b>";
  entry.description = "&bogus; &#8212; \"x\"";
  entry.category = "a<b";
  entry.author = "\xc3\x85sa";
  entry.date = "01/02/2025";
  entry.size = 1536;
  entry.mtime = {0, 5};  // known, though at the epoch
  // {mtime} is written in local time, so the zone is fixed to get "+00:00" on any machine; tzset
  // makes the new value take effect.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    const char* markup;
    const char* want;
  };
  const Case cases[] = {
      {"{link}", "<a href=x>raw</a>"},
      {"{href}", "Q%26A%20%221%22.html"},
      {"{file}", "Q&amp;A &quot;1&quot;.html"},
      {"{title}", "Fish &amp; chips &lt;b&gt;"},
      {"{description}", "&amp;bogus; &#8212; &quot;x&quot;"},
      {"{category}|{author}|{date}", "a&lt;b|\xc3\x85sa|01/02/2025"},
      {"{size} {mtime}", "1.5 KiB 1970-01-01T00:00:00+00:00"},
      {"{{link}}", "{link}}"},
      {"{unknown} {link", "{unknown} {link"},
      {"{Title}", "{Title}"},
      {"", ""},
      {"no fields", "no fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    // The listing is a temporary that lasts to the end of this statement, long enough because
    // fillitem returns a string of its own.
    EXPECT_EQ(fillitem(c.markup, makelisting(list, Selection{}).documents.at(0), "<a href=x>raw</a>"),
              c.want);
  }
  // Zero in both parts means no known time, so the field is filled with nothing; the 5 nanoseconds
  // above were enough to make the epoch a known time.
  entry.mtime = {0, 0};
  EXPECT_EQ(fillitem("[{mtime}]", makelisting(list, Selection{}).documents.at(0), ""), "[]");
}

TEST(ItemStyle, LoadsAFileAndFindsItBesideTheTemplate) {
  ScratchDir scratch("itemstyle-test");
  ASSERT_TRUE(scratch.ok());
  const std::string dir = "sub";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string item = dir + "/item.txt";
  FILE* f = std::fopen(item.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<b>{title}</b>\r\n", f);
  std::fclose(f);

  std::string markup;
  EXPECT_TRUE(loaditemstyle(item.c_str(), false, markup));
  EXPECT_EQ(markup, "<b>{title}</b>");
  testing::internal::CaptureStderr();
  // A directory can be opened for reading, so it is the type check that turns it down. markup
  // still holds the text of the load before, which the failed call must clear.
  EXPECT_FALSE(loaditemstyle(dir.c_str(), false, markup));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "could not open item style file " + dir + ": Is a directory\n");
  EXPECT_EQ(markup, "");

  const std::string templatename = dir + "/page.template";
  EXPECT_EQ(besidetemplate(templatename.c_str(), "item.txt"), item);
  // No such file lies in "sub", so the name comes back without the directory.
  EXPECT_EQ(besidetemplate(templatename.c_str(), "other.txt"), "other.txt");
  EXPECT_EQ(besidetemplate(templatename.c_str(), "/abs/item.txt"), "/abs/item.txt");
  EXPECT_EQ(besidetemplate("page.template", "item.txt"), "item.txt");
}

}  // namespace
