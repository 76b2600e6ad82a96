// Tests for the link chain of documents: where a chain of the running user's links ends.
#include "collect/linkowner.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "scratchdir.h"

using namespace brindlemap;

namespace {

TEST(LinkChain, WhereTheRunningUsersLinksEnd) {
  ScratchDir scratch("linkowner-test");
  ASSERT_TRUE(scratch.ok());
  ASSERT_EQ(mkdir("sub", 0755), 0);
  putfile("sub/doc.html", "<title>x</title>");
  ASSERT_EQ(symlink("sub/hop.html", "chain.html"), 0);
  ASSERT_EQ(symlink("doc.html", "sub/hop.html"), 0);  // relative to sub
  ASSERT_EQ(symlink("nowhere.html", "dangling.html"), 0);
  ASSERT_EQ(symlink("loop.html", "loop.html"), 0);
  ASSERT_EQ(symlink("sub/", "dir.html"), 0);
  ASSERT_EQ(symlink("missing/x.html", "nodir.html"), 0);
  struct {
    const char* name;
    LinkChain want;
    const char* leaf;  // at the end, or the errno's name
    int error;
  } kCases[] = {
      {"sub/doc.html", LinkChain::kEnd, "sub/doc.html", 0},  // no link: the name itself
      {"chain.html", LinkChain::kEnd, "doc.html", 0},
      {"dangling.html", LinkChain::kEnd, "nowhere.html", 0},
      {"dir.html", LinkChain::kEnd, ".", 0},
      {"loop.html", LinkChain::kFailed, "", ELOOP},
      {"nodir.html", LinkChain::kFailed, "", ENOENT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LinkEnd end;
    int error = 0;
    EXPECT_EQ(followlinks(AT_FDCWD, c.name, end, error), c.want);
    if (c.want == LinkChain::kEnd) {
      EXPECT_EQ(end.leaf, c.leaf);
      EXPECT_FALSE(end.vouched);
      ASSERT_GE(end.dirfd, 0);
      close(end.dirfd);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

}  // namespace
