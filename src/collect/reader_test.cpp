// Tests for the document reader: any number of threads gives the list, the messages and the
// status that one thread gives, also when descriptors run short.
#include "collect/reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "scratchdir.h"
#include "text/report.h"

using namespace brindlemap;

namespace {

struct Loaded {
  std::string entries;  // every entry's texts and size, one line each
  std::string err;
  Failure kind;
  std::string message;
};

std::string describe(const FileList& list) {
  std::string all;
  for (const FileEntry& entry : list) {
    const FileEntry* e = &entry;
    for (int key = 0; key < 6; ++key) {
      all += e->text(static_cast<SortKey>(key)).text;
      all += '|';
    }
    all += std::to_string(e->size) + "\n";
  }
  return all;
}

Loaded loadwith(int jobs, const char* directory = ".", bool verbose = true,
                const NamePatterns& patterns = NamePatterns{}) {
  FileList list;
  resetreport();
  testing::internal::CaptureStderr();
  Status status = list.load(directory, verbose, patterns, jobs);
  Loaded loaded{describe(list), testing::internal::GetCapturedStderr(), status.kind,
                status.message};
  EXPECT_EQ(list.size(), static_cast<size_t>(std::count(loaded.entries.begin(),
                                                          loaded.entries.end(), '\n')));
  return loaded;
}

void expectsame(const Loaded& want, const Loaded& got) {
  EXPECT_EQ(want.entries, got.entries);
  EXPECT_EQ(want.err, got.err);
  EXPECT_EQ(want.kind, got.kind);
  EXPECT_EQ(want.message, got.message);
}

class ReaderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

  // count documents with titles and meta pairs; every seventh a directory, every eleventh a
  // FIFO, so that messages are spread over the listing.
  static void fill(int count) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "d%d.html", i * 7919 % 100003);
      if (i % 7 == 3) {
        ASSERT_EQ(mkdir(name, 0755), 0);
      } else if (i % 11 == 5) {
        ASSERT_EQ(mkfifo(name, 0644), 0);
      } else {
        std::string doc = "<title>T";
        doc.append(std::to_string(i)).append("</title><meta name=\"author\" content=\"A");
        doc.append(std::to_string(i % 13)).append("\">").append(std::string(i % 97, 'x'));
        putfile(name, doc);
      }
    }
  }

  ScratchDir scratch_{"reader-test"};
};

TEST_F(ReaderTest, AnyNumberOfThreadsGivesWhatOneGives) {
  // Around the batch size, and large enough for every helper to take part.
  for (int count : {0, 1, 31, 32, 33, 100, 1500}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(scratch_.ok());
    ScratchDir inner{"reader-count"};
    ASSERT_TRUE(inner.ok());
    fill(count);
    Loaded one = loadwith(1);
    if (count > 3) {
      EXPECT_NE(one.err.find(": Is a directory\n."), std::string::npos);
    }
    for (int jobs : {2, 3, 8, 64}) {
      SCOPED_TRACE(jobs);
      expectsame(one, loadwith(jobs));
    }
  }
}

TEST_F(ReaderTest, WithoutBodiesTheHeadIsReadAsWithThem) {
  putfile("a.html", "<title>A</title><meta name=\"description\" content=\"D\"><body><main>"
                    "<h1 id=\"x\">Head</h1><p>Text here.</p></main>");
  putfile("b.html", "<body><p>No title.</p><meta name=\"author\" content=\"late\"></body>");
  const std::vector<std::string> names = {"a.html", "b.html"};
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::vector<FileEntry> with, without;
    std::vector<DocumentNote> notes;
    ReadOptions options;
    options.jobs = jobs;
    readdocuments(AT_FDCWD, names, options, with, notes);
    options.bodies = false;
    readdocuments(AT_FDCWD, names, options, without, notes);
    ASSERT_EQ(with.size(), 2u);
    ASSERT_EQ(without.size(), 2u);
    EXPECT_STREQ(with[0].document.text.text, "Head Text here.");
    for (size_t i = 0; i < 2; ++i) {
      for (int key = 0; key < 6; ++key) {
        EXPECT_STREQ(with[i].text(static_cast<SortKey>(key)).text,
                     without[i].text(static_cast<SortKey>(key)).text);
      }
      EXPECT_EQ(with[i].size, without[i].size);
      EXPECT_STREQ(without[i].document.text.text, "");
      EXPECT_STREQ(without[i].document.shown.text, "");
      EXPECT_TRUE(without[i].document.anchors.empty());
    }
  }
}

// Names that share their first bytes, are shorter than eight bytes, or hold bytes above 127
// must still come in strcmp's order.
TEST_F(ReaderTest, NamesComeInByteOrder) {
  for (const char* name :
       {"a.html", "A.HTML", "ab.html", "abcdefgh.html", "abcdefgha.html", "abcdefg.html",
        "abcdefgh\x01.html", "abcdefgh\xff.html", "\xc3\xa9.html", "\xff.html", "~.html",
        "longsharedprefix-10.html", "longsharedprefix-9.html", "longsharedprefix-100.html",
        "0.html", " .html", "x.Html", "x.html"}) {
    putfile(name, "");
  }
  Loaded one = loadwith(1);
  EXPECT_EQ(std::count(one.entries.begin(), one.entries.end(), '\n'), 18);
  expectsame(one, loadwith(8));
}

TEST_F(ReaderTest, IncludeAndExcludePatternsChooseTheSameNames) {
  fill(200);
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%d.txt", i);
    putfile(name, "<title>t</title>");
  }
  putfile(".dot.txt", "<title>dot</title>");
  NamePatterns patterns;
  patterns.include = {"*.txt", "d1*", ".*"};
  patterns.exclude = {"*5.html"};
  Loaded one = loadwith(1, ".", true, patterns);
  EXPECT_NE(one.entries.find(".dot.txt|dot|"), std::string::npos);
  expectsame(one, loadwith(8, ".", true, patterns));
}

TEST_F(ReaderTest, ListingOfAnotherDirectoryAndListingFailures) {
  fill(80);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(chdir("sub"), 0);
  fill(50);
  ASSERT_EQ(chdir(".."), 0);
  for (const char* directory : {"sub", "missing", "d1.html"}) {
    SCOPED_TRACE(directory);
    Loaded one = loadwith(1, directory);
    expectsame(one, loadwith(8, directory));
  }
  // A listing that cannot start is a failure of status 1, not an empty list.
  Loaded missing = loadwith(8, "missing");
  EXPECT_EQ(missing.kind, Failure::kListing);
  EXPECT_EQ(missing.message, "*.html: No such file or directory\n");
  EXPECT_EQ(loadwith(8, "d0.html").message, "*.html: Not a directory\n");
  // An empty listing is reported and the load goes on.
  ASSERT_EQ(mkdir("empty", 0755), 0);
  Loaded empty = loadwith(8, "empty");
  EXPECT_EQ(empty.kind, Failure::kNone);
  EXPECT_EQ(empty.err, "*.html: No such file or directory\n");
}

// A read that fails ends the run at that document: its message is the status's, and nothing
// is written for the documents after it, however far the helpers have read.
TEST_F(ReaderTest, FirstFatalDocumentInListingOrderEndsTheLoad) {
  if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "needs a file that fails to read";
  fill(600);
  ASSERT_EQ(symlink("/proc/self/mem", "d5.html"), 0);
  ASSERT_EQ(symlink("/proc/self/mem", "d9.html"), 0);
  Loaded one = loadwith(1);
  EXPECT_EQ(one.kind, Failure::kDocument);
  EXPECT_EQ(one.message, "input in flex scanner failed\nd5.html: Input/output error\n");
  for (int jobs : {2, 8}) {
    SCOPED_TRACE(jobs);
    Loaded many = loadwith(jobs);
    EXPECT_EQ(one.entries, many.entries);  // the documents before d5.html stay
    EXPECT_EQ(one.err, many.err);
    EXPECT_EQ(one.kind, many.kind);
    EXPECT_EQ(one.message, many.message);
  }
}

// With only a few descriptors free, helpers are refused documents that one thread can open; the
// calling thread reads those again once the helpers are done, so nothing changes.
TEST_F(ReaderTest, FewDescriptorsGiveWhatOneThreadGives) {
  fill(400);
  Loaded one = loadwith(1);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // The lowest free descriptor now, and room for the directory and two documents beyond it.
  const int lowest = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  close(lowest);
  struct rlimit few = old;
  few.rlim_cur = static_cast<rlim_t>(lowest + 3);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  Loaded limited1 = loadwith(1);
  Loaded limited8 = loadwith(8);
  Loaded limited64 = loadwith(64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(limited1.err.find("Too many open files"), std::string::npos) << limited1.err;
  expectsame(one, limited1);
  expectsame(one, limited8);
  expectsame(one, limited64);
}

TEST(DefaultJobs, IsTheOnlineProcessorsUpToTheLimit) {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(defaultjobs(), std::max(1L, std::min<long>(online, kDefaultJobsLimit)));
}

}  // namespace
