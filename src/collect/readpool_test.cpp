// Tests for the tree reader: every directory comes back in order with what readdocuments gives
// it, on any number of threads, within the lookahead; kept directories, an early end and a
// callback that throws leave no handle open.
#include "collect/readpool.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "collect/reader.h"
#include "scratchdir.h"

using namespace brindlemap;

namespace {

constexpr size_t kDirs = 40;

// What a directory's reading gave, as text: each entry's texts and size, each note.
std::string describe(const std::vector<FileEntry>& entries, const std::vector<DocumentNote>& notes) {
  std::string all;
  size_t failed = entries.size();
  for (const DocumentNote& note : notes) {
    all += "note " + std::to_string(note.position) + " " + note.messages + " " +
           std::to_string(static_cast<int>(note.status.kind)) + "\n";
    if (!note.status.ok() && note.position < failed) failed = note.position;
  }
  // Nothing at or after the first failure is to be used.
  for (size_t i = 0; i < failed; ++i) {
    all += std::string(entries[i].filename.text) + "|" + entries[i].title.text + "|" +
           entries[i].description.text + "|" + std::to_string(entries[i].size) + "\n";
  }
  return all;
}

int openfiles() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

class ReadPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    // Directories of 0 to 72 documents: none, fewer than a batch, several batches.
    for (size_t d = 0; d < kDirs; ++d) {
      const std::string dir = dirname(d);
      ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
      names_.emplace_back();
      const size_t count = d * 5 % 73;
      for (size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%zu.html", 1000 + i);
        std::string page = "<title>T ";
        page.append(std::to_string(d)).append(" ").append(std::to_string(i));
        page.append("</title><meta name=\"description\" content=\"x");
        page.append(std::to_string(i * d)).append("\">");
        putfile(dir + "/" + name, page);
        names_.back().push_back(name);
      }
      if (d % 9 == 4) {
        // A document that cannot be read: a note in the middle of the tree.
        ASSERT_EQ(symlink("nowhere", (dir + "/p0999.html").c_str()), 0);
        names_.back().insert(names_.back().begin(), "p0999.html");
      }
    }
  }

  static std::string dirname(size_t d) {
    char name[32];
    std::snprintf(name, sizeof name, "d%zu", 100 + d);
    return name;
  }

  // What one thread's readdocuments gives each directory.
  std::vector<std::string> alone() const {
    std::vector<std::string> want;
    for (size_t d = 0; d < kDirs; ++d) {
      const int fd = open(dirname(d).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ReadOptions options;
      options.prefix = "";
      std::vector<FileEntry> entries;
      std::vector<DocumentNote> notes;
      const std::string prefix = dirname(d) + "/";
      options.prefix = prefix.c_str();
      readdocuments(fd, names_[d], options, entries, notes);
      close(fd);
      want.push_back(describe(entries, notes));
    }
    return want;
  }

  bool admitdir(size_t d, TreeDirRead& dir) const {
    dir.dirfd = open(dirname(d).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    dir.names = &names_[d];
    dir.prefix = dirname(d) + "/";
    return dir.dirfd >= 0;
  }

  ScratchDir scratch_{"readpool"};
  std::vector<std::vector<std::string>> names_;
};

TEST_F(ReadPoolTest, EveryDirectoryComesBackInOrderAsOneThreadReadsIt) {
  const std::vector<std::string> want = alone();
  for (int jobs : {1, 2, 3, 8, 64}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    ReadOptions options;
    options.jobs = jobs;
    std::vector<size_t> admitted, done;
    std::vector<std::string> got;
    const size_t ahead = std::max<size_t>(treelookahead(jobs), 1);
    readtree(
        kDirs, options,
        [&](size_t d, TreeDirRead& dir) {
          admitted.push_back(d);
          return admitdir(d, dir);
        },
        [&](size_t d, DirRead* read) {
          EXPECT_NE(read, nullptr);
          if (read == nullptr) return false;
          // Admitted before it comes back, and never more than the lookahead beyond it.
          EXPECT_GT(admitted.size(), d);
          EXPECT_LE(admitted.size(), d + 1 + ahead);
          EXPECT_GE(read->dirfd, 0);
          done.push_back(d);
          got.push_back(describe(read->entries, read->notes));
          return true;
        });
    std::vector<size_t> inorder;
    for (size_t d = 0; d < kDirs; ++d) inorder.push_back(d);
    EXPECT_EQ(admitted, inorder);
    EXPECT_EQ(done, inorder);
    EXPECT_EQ(got, want);
  }
}

TEST_F(ReadPoolTest, KeptDirectoriesAnEarlyEndAndAThrowLeaveNoHandleOpen) {
  const std::vector<std::string> want = alone();
  const int before = openfiles();
  ReadOptions options;
  options.jobs = 8;
  // Every third directory kept by admit (its handle given to the pool all the same), the
  // reading ended after directory 20.
  std::vector<size_t> kept;
  size_t last = 0;
  readtree(
      kDirs, options,
      [&](size_t d, TreeDirRead& dir) { return admitdir(d, dir) && d % 3 != 1; },
      [&](size_t d, DirRead* read) {
        last = d;
        if (read == nullptr) {
          kept.push_back(d);
        } else {
          EXPECT_EQ(describe(read->entries, read->notes), want[d]) << d;
        }
        return d < 20;
      });
  EXPECT_EQ(last, 20u);
  EXPECT_EQ(kept, (std::vector<size_t>{1, 4, 7, 10, 13, 16, 19}));
  EXPECT_EQ(openfiles(), before);

  // What a callback throws leaves readtree once every thread has stopped.
  EXPECT_THROW(readtree(
                   kDirs, options, [&](size_t d, TreeDirRead& dir) { return admitdir(d, dir); },
                   [&](size_t d, DirRead*) {
                     if (d == 10) throw std::runtime_error("stop");
                     return true;
                   }),
               std::runtime_error);
  EXPECT_EQ(openfiles(), before);
}

}  // namespace
