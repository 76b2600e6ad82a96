// Tests for the tree watch: edits, new folders with documents already in them, bursts beyond the
// kernel's queue and the stop descriptor, each wait bounded by a stop that fires on its own.
#include "collect/treewatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "scratchdir.h"

using namespace brindlemap;

namespace {

void put(const std::string& name, const std::string& text = "<title>x</title>\n") {
  std::ofstream(name) << text;
}

// A descriptor that becomes readable after ms milliseconds: the bound of every wait.
class Deadline {
 public:
  explicit Deadline(int ms) : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
    struct itimerspec when {};
    when.it_value.tv_sec = ms / 1000;
    when.it_value.tv_nsec = (ms % 1000) * 1000000L;
    timerfd_settime(fd_, 0, &when, nullptr);
  }
  ~Deadline() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class TreeWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    ASSERT_EQ(mkdir("a", 0755), 0);
    ASSERT_EQ(mkdir("a/b", 0755), 0);
    ASSERT_EQ(mkdir(".hidden", 0755), 0);
    put("top.html");
    put("a/b/deep.html");
    top_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top_, 0);
    ASSERT_TRUE(watch_.start(top_, -1, patterns_, {"index.html"}).ok());
  }
  void TearDown() override { close(top_); }

  // The changes of the next wait, or a failure when none came within 5 s.
  WatchChanges next() {
    Deadline deadline(5000);
    WatchChanges changes;
    EXPECT_TRUE(watch_.wait(changes, deadline.fd())) << "no change within 5 s";
    return changes;
  }
  // True when no change comes within ms.
  bool quietfor(int ms) {
    Deadline deadline(ms);
    WatchChanges changes;
    return !watch_.wait(changes, deadline.fd());
  }

  ScratchDir scratch_{"treewatch"};
  NamePatterns patterns_;
  int top_ = -1;
  TreeWatch watch_;
};

TEST_F(TreeWatchTest, EveryFolderButHiddenOnesHasOneWatch) {
  EXPECT_EQ(watch_.watches(), 3u);  // ".", "a", "a/b"
  EXPECT_TRUE(quietfor(100));
}

TEST_F(TreeWatchTest, ChangesOfDocumentsNameTheirFolders) {
  using Dirs = std::vector<std::string>;
  struct Case {
    const char* what;
    void (*act)();
    Dirs dirs;
  } cases[] = {
      {"an edit", [] { put("a/b/deep.html", "<title>new</title>\n"); }, Dirs{"a/b"}},
      {"a new document", [] { put("a/new.html"); }, Dirs{"a"}},
      {"a removal", [] { unlink("top.html"); }, Dirs{""}},
      {"a rename", [] { rename("a/new.html", "a/b/moved.html"); }, Dirs{"a", "a/b"}},
      {"a touch", [] { utimensat(AT_FDCWD, "a/b/moved.html", nullptr, 0); }, Dirs{"a/b"}},
      {"a burst in two folders",
       [] {
         for (int i = 0; i < 50; ++i) put("a/b/burst" + std::to_string(i) + ".html");
         put("second.html");
       },
       Dirs{"", "a/b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    const WatchChanges changes = next();
    EXPECT_EQ(changes.dirs, c.dirs);
    EXPECT_FALSE(changes.rescan);
    EXPECT_TRUE(changes.messages.empty());
    EXPECT_TRUE(quietfor(60)) << "the burst came in more than one batch";
  }
}

TEST_F(TreeWatchTest, NamesThatAreNoDocumentsAndHiddenFoldersWakeNothing) {
  put("notes.txt");
  put("index.html");  // the run's own page
  put(".~tmpfile~");
  put(".hidden/inside.html");
  ASSERT_EQ(mkdir(".another", 0755), 0);
  EXPECT_TRUE(quietfor(150));
}

TEST_F(TreeWatchTest, ANewFolderIsWatchedAndWhatWasAlreadyInItIsReported) {
  // Made and filled before the watch can have read the folder's creation.
  ASSERT_EQ(mkdir("n1", 0755), 0);
  ASSERT_EQ(mkdir("n1/n2", 0755), 0);
  put("n1/n2/early.html");
  WatchChanges changes = next();
  EXPECT_EQ(changes.dirs, (std::vector<std::string>{"", "n1", "n1/n2"}));
  EXPECT_EQ(watch_.watches(), 5u);
  // And from then on it is followed.
  put("n1/n2/later.html");
  changes = next();
  EXPECT_EQ(changes.dirs, std::vector<std::string>{"n1/n2"});
}

TEST_F(TreeWatchTest, ALostQueueAsksForARescanAndSaysSoOnce) {
  int limit = 16384;
  if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(f, "%d", &limit) != 1) limit = 16384;
    std::fclose(f);
  }
  if (limit > 200000) GTEST_SKIP() << "the event queue holds " << limit << " events";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Events the queue cannot hold, before anything reads them: one create and one close each.
    for (int i = 0; i < limit / 2 + 100; ++i) put("a/flood" + std::to_string(round) + "-" + std::to_string(i) + ".html");
    const WatchChanges changes = next();
    EXPECT_TRUE(changes.rescan);
    EXPECT_EQ(changes.messages.size(), round == 0 ? 1u : 0u);
    if (!changes.messages.empty()) {
      EXPECT_NE(changes.messages[0].find("events were lost"), std::string::npos);
    }
    EXPECT_TRUE(quietfor(60));
  }
}

TEST_F(TreeWatchTest, TheStopDescriptorEndsAWait) {
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  ASSERT_EQ(write(pipefd[1], "x", 1), 1);
  WatchChanges changes;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(watch_.wait(changes, pipefd[0]));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  close(pipefd[0]);
  close(pipefd[1]);
}

}  // namespace
