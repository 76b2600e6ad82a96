// Tree walk: the directories below a start directory that hold documents, directly or deeper,
// and handles to open each of them again as the very directory the walk listed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "collect/namepattern.h"

namespace brindlemap {

// One directory of the walk. Owns its texts. Its path is not stored (a deep tree would need
// memory quadratic in its depth): treepath() makes it.
struct TreeDir {
  std::string name;                // its last part (the start's name as given for the start)
  std::vector<std::string> names;  // its documents, in byte order
  std::vector<size_t> subdirs;     // indexes of its subdirectories that hold documents, by name
  size_t parent = 0;               // index of its parent (the start's is 0, itself)
  size_t depth = 0;                // 0 for the start
  size_t documents = 0;            // documents here and below, the run's own files aside
  dev_t device = 0;                // the directory that was listed (0, 0 when none was)
  ino_t inode = 0;
  bool listed = false;             // its listing succeeded
  bool hasdocuments = false;       // documents > 0
  // Its status when it was listed, and (with a recall) the names of the subdirectories its
  // listing gave to enter, in byte order, and whether the listing came from the recall.
  uint64_t size = 0;
  struct timespec mtime {}, ctime {};
  std::vector<std::string> entered;
  bool recalled = false;
};

// What an earlier walk listed in the directory whose status is st, when it is known and can be
// trusted: its names the patterns take and (when descend) the names of its subdirectories to
// enter, both in byte order. The walk takes them instead of listing the directory.
using WalkRecall = std::function<bool(const struct stat& st, bool descend,
                                      std::vector<std::string>& names,
                                      std::vector<std::string>& subnames)>;

// Walks the tree at start ("." or a path without a trailing slash), descending at most maxdepth
// levels (negative: no limit), and returns its directories, the start first, each before its
// subdirectories. A directory's names hold every name the patterns take; its count of
// documents leaves out the run's own files (NamePatterns::ownfile). Directories whose names begin with '.' and symbolic links are not entered; a
// directory reached a second time (same device and inode, as through a bind mount) is left
// out. A directory that cannot be opened or listed is reported on standard error ("a/b: reason",
// control bytes of the name made visible) and kept with listed false and nothing below it;
// failures counts them. The start is always the first entry, also when it cannot be listed.
// The walk keeps no call-stack frame per level and holds at most kWalkHandles + 3 descriptors
// at any depth: a tree of any depth is walked (memory permitting).
// With reuse (a watch's pass), only the start and the directories in reuse->only (paths from the
// start, sorted; each one's parent in it too) are listed again, with any new directory below
// them; every other directory, and all below it, is taken from the earlier walk reuse->old as it
// was (its listing, handles' device and inode), unopened, and moved out of it: what is left of
// reuse->old afterwards is only to be dropped.
struct TreeReuse {
  std::vector<TreeDir>* old = nullptr;
  const std::vector<std::string>* only = nullptr;
};
// With recall, each directory listed is asked of it first, and every directory records what it
// entered (TreeDir::entered). A subdirectory the recall knows (by its status, looked at without
// following a link) with no subdirectory of its own to enter is not opened at all.
// The subdirectories of a directory with many of them are looked up in the recall at once, on
// up to jobs threads (the recall is called on them).
std::vector<TreeDir> walktree(const char* start, int maxdepth, const NamePatterns& patterns,
                              int& failures, const TreeReuse* reuse = nullptr,
                              const WalkRecall* recall = nullptr, int jobs = 1);

constexpr size_t kWalkHandles = 8;

// Whether the walk enters a directory of this name (one not beginning with '.').
inline bool enteredname(const char* name) { return name[0] != '.'; }

// The path of dirs[index] as reports name it: the start as given for the start, else its path
// from there ("a/b" below ".", "top/a/b" below "top").
std::string treepath(const std::vector<TreeDir>& dirs, size_t index);

// Opens dirs[index]'s directory from the start directory's handle startfd, one component at a
// time (openat with O_DIRECTORY|O_NOFOLLOW), checking each against the device and inode the walk
// recorded. Returns a new descriptor (the caller closes it), or -1 with errno set (ESTALE when a
// component is no longer the directory the walk listed). Costs one openat per level: for many
// directories in walk order, TreeHandles is cheaper.
int opentreedir(int startfd, const std::vector<TreeDir>& dirs, size_t index);

// Opens directories of a walk in turn, as opentreedir() does, but from the nearest handle it
// still holds, so that opening every directory in walk order costs about one openat each. Holds
// at most kWalkHandles descriptors besides its own copy of startfd. Borrows dirs.
class TreeHandles {
 public:
  TreeHandles(int startfd, const std::vector<TreeDir>& dirs);
  ~TreeHandles();
  TreeHandles(const TreeHandles&) = delete;
  TreeHandles& operator=(const TreeHandles&) = delete;

  // A new descriptor of dirs[index] (the caller closes it), or -1 with errno set as above.
  int open(size_t index);
  // The same without a descriptor of the caller's: the handle held, valid until the next call
  // (not to be closed).
  int borrow(size_t index);
  // The start's own handle, valid for the handles' life (not to be closed); -1 when none.
  int start() const { return startfd_; }

 private:
  const std::vector<TreeDir>& dirs_;
  int startfd_;
  std::vector<size_t> chain_;  // the start, then each directory down to the last one opened
  std::vector<int> fds_;       // their descriptors; -1 for those let go (all but the last few)

  void pop();  // leaves the deepest directory held, keeping a handle to its parent
};

// How many TreeHandles may be held at once, by as many threads, so that reserve descriptors
// stay free under the open-file limit for the rest of the run (and the libraries it calls):
// at most wanted, at least one.
size_t treehandlesets(size_t wanted, long reserve);

}  // namespace brindlemap
