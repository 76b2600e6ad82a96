// Tests for the directory scan: which names are listed and in what order, and how each entry is
// filled from its document.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "collect/reader.h"
#include "scratchdir.h"
#include "text/report.h"

using namespace brindlemap;

namespace {

// Runs each test in a fresh directory of its own.
class DirScanTest : public testing::Test {
 protected:
  // Runs before each test body; a failed ASSERT here keeps the body from running, so no test
  // writes its files outside a scratch directory.
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    resetreport();
  }

  // Copies the texts into std::string, so a whole listing compares by content and in list order
  // with one EXPECT_EQ.
  static std::vector<std::string> names(const FileList& list) {
    std::vector<std::string> all;
    for (const FileEntry& e : list) all.push_back(e.filename.text);
    return all;
  }

  // gtest builds a new fixture object for each test, so this member is constructed again, before
  // SetUp, every time.
  ScratchDir scratch_{"dirscan-test"};
};

TEST_F(DirScanTest, ListsHtmlNamesInAnyCaseInByteOrder) {
  // Ten of these twenty names are documents. The others start with a dot (".hidden.html", ".html")
  // or do not end in ".html" in any letter case ("a.htm", "c.xhtml", "page.html5").
  for (const char* name : {"b.html",  "A.HTML",  "Page.HtMl",     "_u.html",    "Z.html",
                           "10.html", "9.html",  "\xc3\xa9.html", "x .html",    ".hidden.html",
                           ".html",   ".HTML",   "a.htm",         "a.html~",    "a.html.bak",
                           "html",    "c.xhtml", "index.html",    ".~tmpfile~", "page.html5"}) {
    putfile(name, "");
  }
  // A directory and a link to nothing are listed as well, because the scan goes by the name alone
  // and opens no document.
  ASSERT_EQ(mkdir("sub.html", 0755), 0);
  ASSERT_EQ(symlink("nowhere", "link.html"), 0);
  FileList list;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(list.scan().ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Bytes decide, not numbers or letters: '1' is below '9', so 10.html comes before 9.html;
  // capitals come before '_', which comes before small letters. The byte 0xc3 comes last because
  // it compares as unsigned.
  EXPECT_EQ(names(list),
            (std::vector<std::string>{"10.html", "9.html", "A.HTML", "Page.HtMl", "Z.html",
                                      "_u.html", "b.html", "index.html", "link.html", "sub.html",
                                      "x .html", "\xc3\xa9.html"}));
}

TEST_F(DirScanTest, NoMatchIsReportedAndLeavesTheListEmpty) {
  putfile("readme.txt", "");
  putfile(".dot.html", "");
  FileList list;
  testing::internal::CaptureStderr();
  // Finding nothing is still a success: the message is written to standard error, and load skips
  // the reading step because there are no names.
  EXPECT_TRUE(list.load().ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*.html: No such file or directory\n");
  EXPECT_TRUE(list.empty());
}

// A listing that cannot be made is an error for the caller, not an empty list.
TEST_F(DirScanTest, ListingThatFailsIsAFailureNotAnEmptyList) {
  // This document is in the current directory, not in the missing one, so the empty list below
  // also shows that load did not look here.
  putfile("a.html", "");
  FileList list;
  testing::internal::CaptureStderr();
  Status status = list.load("missing");
  // A failed listing writes nothing itself; its message travels in the status, and the caller
  // decides what to do with it. The text equals that of an empty listing because opening a missing
  // directory also gives ENOENT.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status.kind, Failure::kListing);
  EXPECT_EQ(status.message, "*.html: No such file or directory\n");
  EXPECT_TRUE(list.empty());
}

TEST_F(DirScanTest, EntriesTakeTitleAndFirstPairOfEachNameIgnoringCase) {
  // The first description wins although its name is in capitals. The spaces around "news" and the
  // "&amp;" must come through unchanged.
  putfile("a.html",
          "<title>Alpha</title>"
          "<meta name=\"DESCRIPTION\" content=\"first\">"
          "<meta name=\"description\" content=\"second\">"
          "<meta name=\"Category\" content=\" news \">"
          "<meta name=\"author\" content=\"A &amp; B\">"
          "<meta name=\"date\" content=\"1/2/2003\">");
  // An extra letter or a space inside the quotes makes a different name, so the first three pairs
  // fill nothing. A category without content does not use up the field: the complete pair after it
  // still counts.
  putfile("b.html",
          "<meta name=\"descriptions\" content=\"no\">"
          "<meta name=\" author\" content=\"no\">"
          "<meta name=\"date \" content=\"no\">"
          "<meta name=\"category\">"
          "<meta name=\"category\" content=\"complete\">");
  putfile("c.html", "<title></title>");
  FileList list;
  EXPECT_TRUE(list.load().ok());
  ASSERT_EQ(list.size(), 3u);
  // The texts stand in SortKey order, so the date comes before the author and the loop index can
  // be cast to a key.
  struct {
    const char* texts[6];
  } kWant[] = {
      {{"a.html", "Alpha", "first", " news ", "1/2/2003", "A &amp; B"}},
      {{"b.html", "", "", "complete", "", ""}},
      {{"c.html", "", "", "", "", ""}},
  };
  auto e = list.begin();
  for (const auto& want : kWant) {
    SCOPED_TRACE(want.texts[0]);
    // Stops before kSize and kMtime, for which text() would return the file name again.
    for (int key = 0; key < 6; ++key) {
      EXPECT_STREQ(e->text(static_cast<SortKey>(key)).text, want.texts[key]) << key;
    }
    ++e;
  }
}

TEST_F(DirScanTest, EntriesTakeSizeAndModificationTime) {
  putfile("a.html", "<title>Alpha</title>");
  // The first element is the access time, which UTIME_OMIT leaves alone; the second sets the
  // modification time, with nanoseconds to show that they are kept.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, "a.html", times, 0), 0);
  FileList list;
  EXPECT_TRUE(list.load().ok());
  ASSERT_EQ(list.size(), 1u);
  // The document is 7 + 5 + 8 = 20 bytes: the opening tag, "Alpha" and the closing tag.
  EXPECT_EQ(list.begin()->size, 20);
  EXPECT_EQ(list.begin()->mtime.tv_sec, 1700000000);
  EXPECT_EQ(list.begin()->mtime.tv_nsec, 123456789);
}

// The listing and the reading are separate steps, and a directory other than the current one
// is read through paths under it while the entries keep the bare names.
TEST_F(DirScanTest, AnotherDirectoryInTwoSteps) {
  ASSERT_EQ(mkdir("site", 0755), 0);
  putfile("site/b.html", "<title>B</title>");
  putfile("site/a.html", "<title>A</title>");
  ASSERT_EQ(mkdir("site/c.html", 0755), 0);
  putfile("here.html", "<title>not listed</title>");
  FileList list;
  EXPECT_TRUE(list.scan("site").ok());
  EXPECT_EQ(names(list), (std::vector<std::string>{"a.html", "b.html", "c.html"}));
  EXPECT_STREQ(list.begin()->title.text, "");
  MetaScanner scanner;
  testing::internal::CaptureStderr();
  const int site = open("site", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(site, 0);
  for (auto e = list.end(); e != list.begin();) {
    --e;
    const std::string shown = std::string("site/") + e->filename.text;
    EXPECT_TRUE(readentry(*e, site, shown.c_str(), scanner, true).ok());
  }
  close(site);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "site/c.html: Is a directory\n");
  EXPECT_STREQ(list.begin()->title.text, "A");
  EXPECT_STREQ((list.begin() + 1)->title.text, "B");
}

TEST_F(DirScanTest, UnreadableNamesStayListedAndVerboseWritesOneDotEach) {
  putfile("a.html", "<title>A</title>");
  ASSERT_EQ(mkdir("b.html", 0755), 0);
  // A plain blocking open of a FIFO for reading waits until a writer comes, and none does here, so
  // the reading must give an error for c.html instead of waiting.
  ASSERT_EQ(mkfifo("c.html", 0644), 0);
  putfile("d.html", "<title>D</title>");
  FileList list;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(list.load(".", true).ok());
  // One dot per document, four in all. A message that follows a dot starts on a new line, and the
  // dot of its own document comes after it: "." for a.html, then b.html's message and its dot.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ".\nb.html: Is a directory\n.\nc.html: No such device or address\n..");
  EXPECT_EQ(names(list), (std::vector<std::string>{"a.html", "b.html", "c.html", "d.html"}));
  EXPECT_STREQ(list.begin()->title.text, "A");
  EXPECT_STREQ((list.begin() + 1)->title.text, "");
  EXPECT_STREQ((list.end() - 1)->title.text, "D");

  FileList quiet;
  // The verbose run ended in the middle of a line of dots. The report starts afresh here, as the
  // text expected below has no line end in front.
  resetreport();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(quiet.load().ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "b.html: Is a directory\nc.html: No such device or address\n");
}

}  // namespace
