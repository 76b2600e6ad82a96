// Tests for the directory scan: which names are listed and in what order, and how each entry is
// filled from its document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "collect/filelist.h"
#include "driver/settings.h"
#include "scratchdir.h"

namespace {

// Runs each test in a fresh directory of its own, with the default settings.
class DirScanTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  void TearDown() override { resetsettings(); }

  static std::vector<std::string> names(const FileList& list) {
    std::vector<std::string> all;
    for (const FileEntry* e = list.first; e != nullptr; e = e->next)
      all.push_back(e->filename.text);
    return all;
  }

  ScratchDir scratch_{"dirscan-test"};
};

TEST_F(DirScanTest, ListsHtmlNamesInAnyCaseInByteOrder) {
  for (const char* name : {"b.html",  "A.HTML",  "Page.HtMl",     "_u.html",    "Z.html",
                           "10.html", "9.html",  "\xc3\xa9.html", "x .html",    ".hidden.html",
                           ".html",   ".HTML",   "a.htm",         "a.html~",    "a.html.bak",
                           "html",    "c.xhtml", "index.html",    ".~tmpfile~", "page.html5"}) {
    putfile(name, "");
  }
  ASSERT_EQ(mkdir("sub.html", 0755), 0);
  ASSERT_EQ(symlink("nowhere", "link.html"), 0);
  FileList list(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(list.scan(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(names(list),
            (std::vector<std::string>{"10.html", "9.html", "A.HTML", "Page.HtMl", "Z.html",
                                      "_u.html", "b.html", "index.html", "link.html", "sub.html",
                                      "x .html", "\xc3\xa9.html"}));
}

TEST_F(DirScanTest, NoMatchIsReportedAndLeavesTheListEmpty) {
  putfile("readme.txt", "");
  putfile(".dot.html", "");
  FileList list(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(list.load(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*.html: No such file or directory\n");
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.first, nullptr);
}

TEST_F(DirScanTest, EntriesTakeTitleAndFirstPairOfEachNameIgnoringCase) {
  putfile("a.html",
          "<title>Alpha</title>"
          "<meta name=\"DESCRIPTION\" content=\"first\">"
          "<meta name=\"description\" content=\"second\">"
          "<meta name=\"Category\" content=\" news \">"
          "<meta name=\"author\" content=\"A &amp; B\">"
          "<meta name=\"date\" content=\"1/2/2003\">");
  putfile("b.html",
          "<meta name=\"descriptions\" content=\"no\">"
          "<meta name=\" author\" content=\"no\">"
          "<meta name=\"date \" content=\"no\">"
          "<meta name=\"category\">"
          "<meta name=\"category\" content=\"complete\">");
  putfile("c.html", "<title></title>");
  FileList list(false);
  EXPECT_EQ(list.load(), 0);
  ASSERT_EQ(list.count, 3);
  struct {
    const char* texts[6];
  } kWant[] = {
      {{"a.html", "Alpha", "first", " news ", "1/2/2003", "A &amp; B"}},
      {{"b.html", "", "", "complete", "", ""}},
      {{"c.html", "", "", "", "", ""}},
  };
  const FileEntry* e = list.first;
  for (const auto& want : kWant) {
    SCOPED_TRACE(want.texts[0]);
    for (int key = 0; key < 6; ++key) EXPECT_STREQ(e->text(key)->text, want.texts[key]) << key;
    e = e->next;
  }
  EXPECT_EQ(list.scanmeta, nullptr);
}

TEST_F(DirScanTest, UnreadableNamesStayListedAndVerboseWritesOneDotEach) {
  putfile("a.html", "<title>A</title>");
  ASSERT_EQ(mkdir("b.html", 0755), 0);
  ASSERT_EQ(mkfifo("c.html", 0644), 0);
  putfile("d.html", "<title>D</title>");
  settings.verbose = 1;
  FileList list(false);
  testing::internal::CaptureStderr();
  list.load();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ".b.html: Is a directory\n.c.html: No such device or address\n..");
  EXPECT_EQ(names(list), (std::vector<std::string>{"a.html", "b.html", "c.html", "d.html"}));
  EXPECT_STREQ(list.first->title.text, "A");
  EXPECT_STREQ(list.first->next->title.text, "");
  EXPECT_STREQ(list.last->title.text, "D");

  settings.verbose = 0;
  FileList quiet(false);
  testing::internal::CaptureStderr();
  quiet.load();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "b.html: Is a directory\nc.html: No such device or address\n");
}

}  // namespace
