// Tests for the temporary file's lock protocol: what is found at the temporary name is taken
// over or refused, never written into.
#include "driver/templock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "driver/cleanup.h"
#include "scratchdir.h"

using namespace brindlemap;

namespace {

TEST(TempLock, WhatIsAtTheTemporaryNameIsTakenOverOrRefused) {
  struct Case {
    const char* what;
    void (*make)();
    const char* err;  // empty: taken over
  };
  const Case kCases[] = {
      {"nothing", [] {}, ""},
      {"a stale file of a run that died", [] { putfile(".~tmpfile~", "half a page"); }, ""},
      {"a FIFO (refused without blocking)", [] { ASSERT_EQ(mkfifo(".~tmpfile~", 0600), 0); },
       "brindlemap: Could not open temp file out.html!\n"
       ".~tmpfile~: is not a regular file; remove it and run again\n"},
      {"a symbolic link", [] { ASSERT_EQ(symlink("elsewhere", ".~tmpfile~"), 0); },
       "brindlemap: Could not open temp file out.html!\n"
       ".~tmpfile~: is a symbolic link; remove it and run again\n"},
      {"a file with a second name",
       [] {
         putfile("other", "someone's");
         ASSERT_EQ(link("other", ".~tmpfile~"), 0);
       },
       "brindlemap: Could not open temp file out.html!\n"
       ".~tmpfile~: has another name (a hard link); remove it and run again\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch("templock-test");
    ASSERT_TRUE(scratch.ok());
    c.make();
    const int dirfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirfd, 0);
    int fd = -1;
    int slot = -1;
    testing::internal::CaptureStderr();
    const Status locked = locktemporary(dirfd, 0644, {"out.html", ".~tmpfile~", ".", ".~tmpfile~"}, fd, slot);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(locked.ok(), *c.err == '\0');
    if (locked.ok()) {
      // A new, empty file of ours, locked: another run's lock attempt fails.
      struct stat st;
      ASSERT_EQ(fstat(fd, &st), 0);
      EXPECT_EQ(st.st_size, 0);
      const int other = openat(dirfd, ".~tmpfile~", O_RDONLY);
      ASSERT_GE(other, 0);
      EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
      close(other);
      unlinkat(dirfd, ".~tmpfile~", 0);
      disarmcleanup(slot);
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
    }
    close(dirfd);
  }
}

TEST(TempLock, OnlyThePagesOwnLockClearsTheStagingName) {
  // Another run holding the page's lock may be between the link and the rename of its backup's
  // staging name; a lock on any other temporary name (the cache's, a numbered one) leaves it.
  const char* const kLeaves[] = {".~tmpfile1~", ".~tmpcache~", ".~tmpfile~"};
  for (const char* leaf : kLeaves) {
    SCOPED_TRACE(leaf);
    ScratchDir scratch("templock-test");
    ASSERT_TRUE(scratch.ok());
    putfile(".~tmpbak~", "a backup being made");
    const int dirfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirfd, 0);
    int fd = -1;
    int slot = -1;
    ASSERT_TRUE(locktemporary(dirfd, 0644, {"out.html", leaf, ".", leaf}, fd, slot).ok());
    struct stat st;
    const bool pages = std::string(leaf) == ".~tmpfile~";
    EXPECT_EQ(fstatat(dirfd, ".~tmpbak~", &st, 0) == 0, !pages);
    unlinkat(dirfd, leaf, 0);
    disarmcleanup(slot);
    close(fd);
    close(dirfd);
  }
}

}  // namespace
