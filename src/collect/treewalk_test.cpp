// Tests for the tree walk and the name patterns: which directories and names it finds.
#include "collect/treewalk.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "collect/namepattern.h"
#include "scratchdir.h"

using namespace brindlemap;

namespace {

TEST(NamePatterns, DefaultIncludeAndExclude) {
  struct {
    std::vector<std::string> include, exclude;
    const char* name;
    bool want;
  } kCases[] = {
      {{}, {}, "a.html", true},
      {{}, {}, "a.HtMl", true},
      {{}, {}, ".a.html", false},
      {{}, {}, ".html", false},
      {{}, {}, "a.htm", false},
      {{"*.htm"}, {}, "a.htm", true},
      {{"*.htm"}, {}, "a.html", false},
      {{"*"}, {}, ".profile", false},
      {{".*"}, {}, ".profile", true},
      {{"*.html", ".*"}, {}, ".x", true},
      {{}, {"*_source.html"}, "a_source.html", false},
      {{}, {"*_source.html"}, "a_source.HTML", true},
      {{"*.[hx]*"}, {"*.xml"}, "a.xhtml", true},
      {{"*.[hx]*"}, {"*.xml"}, "a.xml", false},
      {{".*"}, {}, ".", false},
      {{".*"}, {}, "..", false},
      {{".?", "*"}, {}, "..", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NamePatterns patterns{c.include, c.exclude, {}};
    EXPECT_EQ(patterns.matches(c.name), c.want);
  }
  EXPECT_EQ(NamePatterns{}.label(), "*.html");
  EXPECT_EQ((NamePatterns{{"*.md", "*.rst"}, {}, {}}.label()), "*.md *.rst");
}

class TreeWalkTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  ScratchDir scratch_{"treewalk-test"};
};

// "path: names | subdirectories" for each directory the walk kept.
std::vector<std::string> describe(const std::vector<TreeDir>& dirs) {
  std::vector<std::string> out;
  for (size_t i = 0; i < dirs.size(); ++i) {
    const TreeDir& dir = dirs[i];
    const std::string path = treepath(dirs, i);
    // The start gets an extra space and shows as ". :", where a subdirectory shows as "a:"; a
    // directory that could not be listed has " (failed)" before the colon.
    std::string line = path + (path == "." ? " " : "") + (dir.listed ? ":" : " (failed):");
    for (const std::string& name : dir.names) line += " " + name;
    line += " |";
    for (size_t sub : dir.subdirs) line += " " + dirs[sub].name;
    // The star covers the whole subtree: "a: | b *" has no names of its own, but deep.html lies
    // two levels further down.
    if (dir.hasdocuments) line += " *";
    out.push_back(line);
  }
  return out;
}

// The link a/up leads back to the start and is not followed, while link.html points to a file and
// counts as a name. Directory e holds no matching document, so it keeps its own entry but is
// absent from its parent's subdirectories; .git appears nowhere.
TEST_F(TreeWalkTest, DirectoriesLinksAndDepth) {
  for (const char* dir : {"a", "a/b", "a/b/c", "e", ".git", "z"}) ASSERT_EQ(mkdir(dir, 0755), 0);
  for (const char* file : {"top.html", "a/b/c/deep.html", ".git/x.html", "z/z.html", "e/t.txt"}) {
    putfile(file, "<title>x</title>");
  }
  ASSERT_EQ(symlink("..", "a/up"), 0);
  ASSERT_EQ(symlink("top.html", "link.html"), 0);
  int failures = -1;
  EXPECT_EQ(describe(walktree(".", -1, NamePatterns{}, failures)),
            (std::vector<std::string>{". : link.html top.html | a z *", "a: | b *",
                                      "a/b: | c *", "a/b/c: deep.html | *", "e: |",
                                      "z: z.html | *"}));
  EXPECT_EQ(failures, 0);
  // At depth 1 the walk does not look below a, so deep.html goes unseen: a loses its star and its
  // place among the start's subdirectories, though its entry remains.
  EXPECT_EQ(describe(walktree(".", 1, NamePatterns{}, failures)),
            (std::vector<std::string>{". : link.html top.html | z *", "a: |", "e: |",
                                      "z: z.html | *"}));
  EXPECT_EQ(describe(walktree(".", 0, NamePatterns{}, failures)),
            (std::vector<std::string>{". : link.html top.html | *"}));
}

// A walk that reuses an earlier one lists again only the folders named (and what is new below
// them): after each change, naming the folders it touched and those above them gives what a
// fresh walk gives; a folder left unnamed keeps its earlier listing, unopened.
TEST_F(TreeWalkTest, AReusedWalkListsOnlyTheFoldersNamed) {
  for (const char* dir : {"a", "a/b", "a/b/c", "e", "z"}) ASSERT_EQ(mkdir(dir, 0755), 0);
  for (const char* file : {"top.html", "a/b/c/deep.html", "a/b/mid.html", "z/z.html"}) {
    putfile(file, "<title>x</title>");
  }
  int failures = -1;
  std::vector<TreeDir> last = walktree(".", -1, NamePatterns{}, failures);
  struct {
    const char* what;
    void (*change)();
    std::vector<std::string> only;  // sorted
  } kCases[] = {
      {"a document added deep down", [] { putfile("a/b/c/more.html", "x"); },
       {"", "a", "a/b", "a/b/c"}},
      {"a document removed", [] { unlink("z/z.html"); }, {"", "z"}},
      {"a new folder with a folder and a document in it",
       [] {
         mkdir("e/f", 0755);
         mkdir("e/f/g", 0755);
         putfile("e/f/g/new.html", "x");
       },
       {"", "e"}},
      {"a folder removed", [] {
         unlink("a/b/c/deep.html");
         unlink("a/b/c/more.html");
         rmdir("a/b/c");
       },
       {"", "a", "a/b"}},
      {"nothing", [] {}, {""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    c.change();
    TreeReuse reuse{&last, &c.only};
    std::vector<TreeDir> again = walktree(".", -1, NamePatterns{}, failures, &reuse);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(describe(again), describe(walktree(".", -1, NamePatterns{}, failures)));
    last = std::move(again);
  }
  // A change in a folder not named is not seen: its listing is the earlier one.
  putfile("a/b/unseen.html", "x");
  const std::vector<std::string> top = {""};
  std::vector<TreeDir> old = last;
  TreeReuse reuse{&old, &top};
  EXPECT_EQ(describe(walktree(".", -1, NamePatterns{}, failures, &reuse)), describe(last));
}

// A walk with a recall takes a directory's listing from it when its status is the one recorded
// (a folder without subfolders is then not even opened), else lists it: after each change, a
// recall made from the last walk gives what a fresh walk gives.
TEST_F(TreeWalkTest, ARecalledWalkListsOnlyWhatChanged) {
  for (const char* dir : {"a", "a/b", "e", "z"}) ASSERT_EQ(mkdir(dir, 0755), 0);
  for (const char* file : {"top.html", "a/b/deep.html", "a/mid.html", "z/z.html"}) {
    putfile(file, "<title>x</title>");
  }
  struct Known {
    struct stat st;
    std::vector<std::string> names, subnames;
  };
  std::vector<Known> known;
  std::atomic<size_t> asked{0};  // the walk's look-ahead asks from several threads
  WalkRecall recall = [&](const struct stat& st, bool, std::vector<std::string>& names,
                          std::vector<std::string>& subnames) {
    ++asked;
    for (const Known& k : known) {
      if (k.st.st_ino == st.st_ino && k.st.st_size == st.st_size &&
          k.st.st_mtim.tv_sec == st.st_mtim.tv_sec && k.st.st_mtim.tv_nsec == st.st_mtim.tv_nsec &&
          k.st.st_ctim.tv_sec == st.st_ctim.tv_sec && k.st.st_ctim.tv_nsec == st.st_ctim.tv_nsec) {
        names = k.names;
        subnames = k.subnames;
        return true;
      }
    }
    return false;
  };
  auto remember = [&](const std::vector<TreeDir>& dirs) {
    known.clear();
    for (const TreeDir& dir : dirs) {
      Known k{};
      k.st.st_ino = dir.inode;
      k.st.st_size = static_cast<off_t>(dir.size);
      k.st.st_mtim = dir.mtime;
      k.st.st_ctim = dir.ctime;
      k.names = dir.names;
      k.subnames = dir.entered;
      known.push_back(std::move(k));
    }
  };
  int failures = -1;
  remember(walktree(".", -1, NamePatterns{}, failures, nullptr, &recall));
  struct {
    const char* what;
    void (*change)();
  } kCases[] = {
      {"nothing", [] {}},
      {"a document added to a folder without subfolders", [] { putfile("z/new.html", "x"); }},
      {"a document removed deep down", [] { unlink("a/b/deep.html"); }},
      {"a new folder below an empty one", [] {
         mkdir("e/f", 0755);
         putfile("e/f/in.html", "x");
       }},
      {"a folder replaced by a link to another", [] {
         unlink("z/z.html");
         unlink("z/new.html");
         rmdir("z");
         symlink("a", "z");
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    c.change();
    std::vector<TreeDir> again = walktree(".", -1, NamePatterns{}, failures, nullptr, &recall);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(describe(again), describe(walktree(".", -1, NamePatterns{}, failures)));
    remember(again);
  }
  // What the recall says of a folder is what the walk takes, also of one it does not open.
  asked = 0;
  for (Known& k : known) {
    if (k.names == std::vector<std::string>{"in.html"}) k.names = {"recalled.html"};
  }
  EXPECT_EQ(describe(walktree(".", -1, NamePatterns{}, failures, nullptr, &recall)),
            (std::vector<std::string>{". : top.html | a e *", "a: mid.html | *", "a/b: |",
                                      "e: | f *", "e/f: recalled.html | *"}));
  EXPECT_EQ(asked.load(), 5u);
  // A folder of many folders has them looked up at once, on several threads: the same walk.
  ASSERT_EQ(mkdir("many", 0755), 0);
  for (int i = 0; i < 70; ++i) {
    const std::string dir = "many/f" + std::to_string(i);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    if (i % 3 != 0) putfile((dir + "/p.html").c_str(), "x");
  }
  known.clear();  // every folder listed anew (the one made up above too)
  remember(walktree(".", -1, NamePatterns{}, failures, nullptr, &recall, 4));
  putfile("many/f3/now.html", "x");
  unlink("many/f4/p.html");
  ASSERT_EQ(mkdir("many/f5/below", 0755), 0);
  putfile("many/f5/below/b.html", "x");
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(describe(walktree(".", -1, NamePatterns{}, failures, nullptr, &recall, jobs)),
              describe(walktree(".", -1, NamePatterns{}, failures)));
    EXPECT_EQ(failures, 0);
  }
}

TEST_F(TreeWalkTest, TheRunsOwnFilesAreListedButNotCounted) {
  // A chain of folders as the last run left it: its pages, their backups and originals and the
  // search index beside one document.
  for (const char* dir : {"a", "a/b", "a/c"}) ASSERT_EQ(mkdir(dir, 0755), 0);
  for (const char* file : {"index.html", "index.html.bak", "search-index.js", "a/index.html",
                           "a/index.html.orig", "a/b/index.html", "a/b/doc.html",
                           "a/c/index.html", "a/c/index.html.x"}) {
    putfile(file, "<title>x</title>");
  }
  NamePatterns patterns{{"*"}, {}, {"index.html", "search-index.js"}};
  int failures = -1;
  const std::vector<TreeDir> dirs = walktree(".", -1, patterns, failures);
  struct {
    const char* path;
    size_t names, documents;
  } kWant[] = {{".", 3, 1}, {"a", 2, 1}, {"a/b", 2, 1}, {"a/c", 2, 1}};
  ASSERT_EQ(dirs.size(), std::size(kWant));
  for (size_t i = 0; i < dirs.size(); ++i) {
    SCOPED_TRACE(kWant[i].path);
    EXPECT_EQ(treepath(dirs, i), kWant[i].path);
    EXPECT_EQ(dirs[i].names.size(), kWant[i].names);
  }
  // a/c's index.html.x is a document of its own; only the page's own suffixes are the run's.
  EXPECT_EQ(dirs[0].documents, 2u);
  EXPECT_EQ(dirs[3].documents, 1u);
  EXPECT_EQ(dirs[2].documents, 1u);
  EXPECT_EQ(dirs[1].documents, 2u);
  EXPECT_TRUE(patterns.ownfile("index.html.bak"));
  EXPECT_FALSE(patterns.ownfile("index.htm"));
}

TEST_F(TreeWalkTest, AStartThatCannotBeListed) {
  int failures = 0;
  testing::internal::CaptureStderr();
  std::vector<TreeDir> dirs = walktree("missing", -1, NamePatterns{}, failures);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "missing: No such file or directory\n");
  EXPECT_EQ(failures, 1);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_FALSE(dirs[0].listed);
}

}  // namespace

namespace {

// A chain of depth nested directories "d", made relative to each other so that no path grows
// with the depth; a document at the bottom.
void makechain(int depth) {
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int sub = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(sub, 0);
    fd = sub;
  }
  int doc = openat(fd, "deep.html", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(doc, 0);
  close(doc);
  close(fd);
}

// Runs body with the soft open-file limit lowered to limit, then restores it.
template <typename Body>
void withfilelimit(rlim_t limit, Body body) {
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // A failed ASSERT inside body returns from body alone, so the limit is still restored.
  body();
  setrlimit(RLIMIT_NOFILE, &old);
}

// Counts the entries of /proc/self/fd without "." and "..": with 0, 1 and 2 open, the listing
// shows four and the result is 3. Gives -1 where it cannot be opened.
int openfds() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count - 1;  // the listing's own
}

TEST_F(TreeWalkTest, AnyDepthOnFewDescriptors) {
  // The path to the bottom is 3000 names and 2999 slashes, 5999 bytes, more than Linux's limit of
  // 4096 for one path, so no single open can reach it.
  constexpr int kDepth = 3000;
  makechain(kDepth);
  const int before = openfds();
  std::vector<TreeDir> dirs;
  int failures = -1;
  // Far fewer descriptors than levels: the walk must let go of those above it.
  withfilelimit(before + 16, [&] { dirs = walktree(".", -1, NamePatterns{}, failures); });
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(dirs.size(), size_t{kDepth} + 1);
  EXPECT_EQ(dirs.back().names, std::vector<std::string>{"deep.html"});
  for (const TreeDir& dir : dirs) {
    // Only the bottom directory holds a file, so a count of 1 at every level shows that documents
    // includes everything below.
    EXPECT_EQ(dir.documents, 1u);
    EXPECT_TRUE(dir.hasdocuments);
  }
  EXPECT_EQ(treepath(dirs, 3), "d/d/d");
  EXPECT_EQ(openfds(), before);

  const int start = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(start, 0);
  withfilelimit(before + 16, [&] {
    TreeHandles handles(start, dirs);
    // In walk order, then climbing back: each handle is the directory that was listed.
    for (size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{kDepth}, size_t{kDepth - 1},
                     size_t{5}, size_t{kDepth}}) {
      SCOPED_TRACE(i);
      int fd = handles.open(i);
      ASSERT_GE(fd, 0);
      struct stat st;
      ASSERT_EQ(fstat(fd, &st), 0);
      // Every level below the start is named d, so the inode is what tells whether the right one
      // was opened.
      EXPECT_EQ(st.st_ino, dirs[i].inode);
      close(fd);
    }
    int fd = opentreedir(start, dirs, kDepth);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
  });
  close(start);
  EXPECT_EQ(openfds(), before);
}

TEST_F(TreeWalkTest, AHandleIsTheDirectoryThatWasListed) {
  for (const char* dir : {"a", "a/b", "other"}) ASSERT_EQ(mkdir(dir, 0755), 0);
  putfile("a/b/x.html", "<title>x</title>");
  int failures = 0;
  const std::vector<TreeDir> dirs = walktree(".", -1, NamePatterns{}, failures);
  ASSERT_EQ(dirs.size(), 4u);
  ASSERT_EQ(treepath(dirs, 2), "a/b");
  const int start = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(start, 0);
  // In the first case the new a is empty, so looking up b in it would give ENOENT; ESTALE shows
  // that a is compared with the listed directory first. In the second the link leads to the very
  // directory that was listed and is refused even so.
  struct {
    const char* name;
    void (*change)();
    int error;
  } kCases[] = {
      {"replaced by another directory", [] { rename("a", "gone"), rename("other", "a"); }, ESTALE},
      {"replaced by a link to it", [] { rename("a", "real"), symlink("real", "a"); }, ENOTDIR},
      {"removed", [] { rename("a", "gone"); }, ENOENT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    c.change();
    TreeHandles handles(start, dirs);
    errno = 0;
    EXPECT_EQ(handles.open(2), -1);
    EXPECT_EQ(errno, c.error);
    errno = 0;
    EXPECT_EQ(opentreedir(start, dirs, 2), -1);
    EXPECT_EQ(errno, c.error);
    // Back as it was for the next case.
    ASSERT_EQ(system("rm -rf a other && mkdir other"), 0);
    if (access("gone", F_OK) == 0) rename("gone", "a");
    if (access("real", F_OK) == 0) rename("real", "a");
  }
  close(start);
}

}  // namespace
