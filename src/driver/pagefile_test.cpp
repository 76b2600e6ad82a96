// Tests for PageFile: the temporary file's name and place, and the final move without consent.
#include "driver/pagefile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "scratchdir.h"

using namespace brindlemap;

namespace {

// The check uses lstat, so a symbolic link counts as existing even when its target is missing. A
// failed lstat of whatever cause reads as absent.
bool exists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

// Runs each test in a fresh directory of its own.
class PageFileTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so its relative names are never used
  // without the scratch directory.
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  ScratchDir scratch_{"pagefile-test"};
};

TEST(PageFileName, TemporaryFileStandsBesideTheOutput) {
  struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"index.html", ".~tmpfile~"},
      {"out/page.html", "out/.~tmpfile~"},
      {"/srv/www/index.html", "/srv/www/.~tmpfile~"},
      {"a/b/", "a/b/.~tmpfile~"},
  };
  // What follows the last slash is replaced: "a/b/" has nothing there, so the name is appended
  // inside a/b.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PageFile::tempname(c.in), c.want);
  }
}

TEST_F(PageFileTest, WithoutConsentAFileThatAppearedIsNeverReplaced) {
  PageFile page;
  ASSERT_TRUE(page.open("out.html").ok());
  std::fputs("new page", page.stream());
  putfile("out.html", "somebody else's");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(page.commit(false).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "out.html: File exists\nbrindlemap: the new page was left in .~tmpfile~\n");
  EXPECT_EQ(readfile("out.html"), "somebody else's");
  EXPECT_EQ(readfile(".~tmpfile~"), "new page");
  EXPECT_FALSE(exists("out.html.bak"));
}

TEST_F(PageFileTest, WithConsentTheOldOutputBecomesTheBackup) {
  putfile("out.html", "old");
  putfile("out.html.bak", "older");
  PageFile page;
  ASSERT_TRUE(page.open("out.html").ok());
  std::fputs("new", page.stream());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(page.commit(true).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readfile("out.html"), "new");
  EXPECT_EQ(readfile("out.html.bak"), "old");
  EXPECT_FALSE(exists(".~tmpfile~"));
}

TEST_F(PageFileTest, AbandonedPageLeavesNothingBehind) {
  putfile("out.html", "old");
  {
    PageFile page;
    ASSERT_TRUE(page.open("out.html").ok());
    std::fputs("half a page", page.stream());
    EXPECT_TRUE(exists(".~tmpfile~"));
  }
  EXPECT_FALSE(exists(".~tmpfile~"));
  EXPECT_EQ(readfile("out.html"), "old");
}

TEST_F(PageFileTest, TemporaryFileStartsWithTheOutputsMode) {
  putfile("out.html", "old");
  ASSERT_EQ(chmod("out.html", 0600), 0);
  mode_t mask = umask(0);  // the widest umask would otherwise hide a mode taken from it
  PageFile page;
  ASSERT_TRUE(page.open("out.html").ok());
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(".~tmpfile~", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_TRUE(page.commit(true).ok());
  ASSERT_EQ(stat("out.html", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(PageFileTest, ATreePageIsAPlainFileOrNothing) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  ASSERT_EQ(symlink("elsewhere", "link"), 0);
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  putfile("plain", "old");
  struct {
    const char* name;
    const char* err;
  } kCases[] = {
      {"dir", "sub/dir: is a directory; no page is written in this directory\n"},
      {"link", "sub/link: is a symbolic link; no page is written in this directory\n"},
      {"fifo", "sub/fifo: is a FIFO; no page is written in this directory\n"},
      {"plain", ""},
      {"new", ""},
  };
  const int dirfd = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirfd, 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PageFile page;
    testing::internal::CaptureStderr();
    const bool opened = page.open(dirfd, c.name, std::string("sub/") + c.name).ok();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(opened, *c.err == '\0');
    EXPECT_EQ(exists(".~tmpfile~"), opened);
  }
  // The backup and original names count too.
  ASSERT_EQ(symlink("elsewhere", "plain.bak"), 0);
  PageFile page;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(page.open(dirfd, "plain").ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "plain.bak: is a symbolic link; no page is written in this directory\n");
  close(dirfd);
}

}  // namespace
