// Tests for link chains: the file a page replaces is the end of the chain at the output name.
#include "driver/linkchain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "scratchdir.h"

using namespace brindlemap;

namespace {

TEST(LinkChain, SymbolicLinksAreFollowedToTheFileTheyName) {
  ScratchDir scratch("linkchain-test");
  ASSERT_TRUE(scratch.ok());
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("sub/two", "one"), 0);    // relative to the directory of "one"
  ASSERT_EQ(symlink("three", "sub/two"), 0);  // relative to "sub"
  ASSERT_EQ(symlink("loop", "loop"), 0);
  putfile("sub/three", "");
  struct {
    const char* in;
    const char* shown;  // null: refused
    bool exists;
    const char* err;
  } kCases[] = {
      {"one", "sub/three", true, ""},
      {"sub/two", "sub/three", true, ""},
      {"plain.html", "plain.html", false, ""},
      {"sub/", nullptr, false, "sub/: Is a directory\n"},
      {"loop", nullptr, false, "loop: Too many levels of symbolic links\n"},
      {"gone/page.html", nullptr, false,
       "brindlemap: Could not open temp file gone/page.html!\n"
       "gone/.~tmpfile~: No such file or directory\n"
       "gone: the output's directory does not exist\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    ChainEnd end;
    testing::internal::CaptureStderr();
    const Status followed = followchain(c.in, ".~tmpfile~", end);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    ASSERT_EQ(followed.ok(), c.shown != nullptr);
    if (!followed.ok()) continue;
    EXPECT_EQ(end.shown, c.shown);
    EXPECT_EQ(end.name, std::string(c.shown).substr(std::string(c.shown).rfind('/') + 1));
    EXPECT_EQ(end.exists, c.exists);
    std::string resolved;
    ASSERT_TRUE(resolveoutput(c.in, resolved));
    EXPECT_EQ(resolved, c.shown);
    close(end.dirfd);
  }
}

}  // namespace
