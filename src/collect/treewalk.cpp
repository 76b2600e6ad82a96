// Tree walk: a depth-first descent on directory descriptors (openat), kept on an explicit stack,
// so that no path is looked up from the start again, a renamed or replaced parent cannot send
// the walk elsewhere, and neither the call stack nor the descriptors in use grow with the depth.
#include "collect/treewalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include "text/fanout.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// O_NOFOLLOW: a name listed as a directory may have been replaced by a link since.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

bool isdir(int fd, const TreeDir& dir) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == dir.device && st.st_ino == dir.inode;
}

// Opens name below fd and checks that it is dir; -1 with errno set otherwise.
int opencomponent(int fd, const TreeDir& dir) {
  int sub = openat(fd, dir.name.c_str(), kDirFlags);
  if (sub < 0) return -1;
  if (!isdir(sub, dir)) {
    close(sub);
    errno = ESTALE;
    return -1;
  }
  return sub;
}

struct Walk {
  const NamePatterns& patterns;
  int maxdepth;
  const WalkRecall* recall = nullptr;
  int failures = 0;
  std::vector<TreeDir> dirs;
  std::set<std::pair<dev_t, ino_t>> seen;
};

// What the recall gave for a directory, with the status it gave it for.
struct Recalled {
  struct stat st {};
  std::vector<std::string> names, subnames;
  bool looked = false;     // st and what the recall gave are filled in already
  bool recalled = false;   // the recall knew it
  size_t documents = 0;    // of names, the run's own files aside (when recalled)
  bool of(const struct stat& now) const {
    return now.st_dev == st.st_dev && now.st_ino == st.st_ino && now.st_size == st.st_size &&
           now.st_mtim.tv_sec == st.st_mtim.tv_sec && now.st_mtim.tv_nsec == st.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == st.st_ctim.tv_sec && now.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
  }
};

// A directory whose listing is under way: its subdirectories still to enter, and its handle
// (-1 once let go, for all but the last few levels).
struct Frame {
  size_t index;
  std::vector<std::string> subnames;
  size_t next = 0;
  int fd = -1;
  size_t old = SIZE_MAX;  // its index in the walk reused, when it was there
  std::string path;       // from the start, when a walk is reused
  std::vector<Recalled> ahead;  // what was looked up of each subdirectory at once, or none
};

// What a walk reuses of an earlier one: each directory's subdirectories in the byte order of
// their names, and where each one's part of the walk (itself and all below) ends. The parts
// taken over are moved out of the earlier walk (their names stay, for the lookups).
struct Reused {
  std::vector<TreeDir>& old;
  const std::vector<std::string>& only;
  std::vector<std::vector<size_t>> children;
  std::vector<size_t> end;

  explicit Reused(const TreeReuse& reuse) : old(*reuse.old), only(*reuse.only) {
    children.resize(old.size());
    end.assign(old.size(), old.size());
    std::vector<size_t> open;  // the directories whose part is not yet ended
    for (size_t i = 1; i < old.size(); ++i) {
      children[old[i].parent].push_back(i);
      while (!open.empty() && old[open.back()].depth >= old[i].depth) {
        end[open.back()] = i;
        open.pop_back();
      }
      open.push_back(i);
    }
    // A folder of a thousand subfolders is looked up a thousand times.
    for (std::vector<size_t>& list : children) {
      std::sort(list.begin(), list.end(), [&](size_t a, size_t b) { return bytes(a, b); });
    }
  }
  bool bytes(size_t a, size_t b) const {
    return std::strcmp(old[a].name.c_str(), old[b].name.c_str()) < 0;
  }
  // The subdirectory name of old directory parent, or SIZE_MAX.
  size_t child(size_t parent, const std::string& name) const {
    if (parent == SIZE_MAX) return SIZE_MAX;
    const std::vector<size_t>& list = children[parent];
    auto at = std::lower_bound(list.begin(), list.end(), name, [&](size_t c, const std::string& n) {
      return std::strcmp(old[c].name.c_str(), n.c_str()) < 0;
    });
    return at != list.end() && old[*at].name == name ? *at : SIZE_MAX;
  }
  bool relisted(const std::string& path) const {
    return std::binary_search(only.begin(), only.end(), path);
  }
};

// Appends old directory from's part of the walk to walk.dirs below parent, as it was (moved
// out of the old walk).
void copypart(Walk& walk, Reused& reused, size_t from, size_t parent) {
  const size_t base = walk.dirs.size();
  for (size_t i = from; i < reused.end[from]; ++i) {
    TreeDir dir = std::move(reused.old[i]);
    reused.old[i].name = dir.name;
    dir.parent = i == from ? parent : base + (dir.parent - from);
    for (size_t& sub : dir.subdirs) sub = base + (sub - from);
    if (dir.device != 0 || dir.inode != 0) walk.seen.insert({dir.device, dir.inode});
    walk.dirs.push_back(std::move(dir));
  }
  const TreeDir& copied = walk.dirs[base];
  if (copied.hasdocuments) {
    walk.dirs[parent].subdirs.push_back(base);
    walk.dirs[parent].documents += copied.documents;
  }
}

void reportfailure(Walk& walk, size_t index, int error) {
  reportformat("%s: %s\n", messagetext(treepath(walk.dirs, index)).c_str(),
               std::strerror(error));
  ++walk.failures;
}

// Lists the open directory fd (which stays the caller's) as dirs[index]: its documents and, in
// subnames, the subdirectories to enter. Returns false after reporting a failure.
bool listdir(Walk& walk, size_t index, int fd, std::vector<std::string>& subnames,
             Recalled* known = nullptr) {
  const bool descend = walk.maxdepth < 0 || walk.dirs[index].depth < size_t(walk.maxdepth);
  TreeDir& here = walk.dirs[index];
  if (walk.recall != nullptr) {
    struct stat st {};
    st.st_dev = here.device;
    st.st_ino = here.inode;
    st.st_size = static_cast<off_t>(here.size);
    st.st_mtim = here.mtime;
    st.st_ctim = here.ctime;
    std::vector<std::string> names;
    // What was recalled for it before it was opened holds while its status is the same.
    bool recalled = false;
    if (known != nullptr && known->of(st)) {
      names = std::move(known->names);
      subnames = std::move(known->subnames);
      recalled = true;
    } else {
      recalled = (*walk.recall)(st, descend, names, subnames);
    }
    if (recalled) {
      here.listed = true;
      here.recalled = true;
      here.names = std::move(names);
      here.entered = subnames;
      return true;
    }
    subnames.clear();
  }
  const int listfd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listfd < 0 ? nullptr : fdopendir(listfd);
  if (dir == nullptr) {
    const int error = errno;
    if (listfd >= 0) close(listfd);
    reportfailure(walk, index, error);
    return false;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(dir);
    if (found == nullptr) break;
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = found->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(listfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
      if (descend && enteredname(name)) subnames.emplace_back(name);
    } else if (walk.patterns.matches(name)) {
      names.emplace_back(name);
    }
  }
  const int error = errno;
  closedir(dir);
  if (error != 0) {
    subnames.clear();
    reportfailure(walk, index, error);
    return false;
  }
  auto bytes = [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  };
  std::sort(names.begin(), names.end(), bytes);
  std::sort(subnames.begin(), subnames.end(), bytes);
  walk.dirs[index].listed = true;
  walk.dirs[index].names = std::move(names);
  if (walk.recall != nullptr) walk.dirs[index].entered = subnames;
  return true;
}

// Records the directory open at fd as dirs[index]; false when the walk was there already.
bool record(Walk& walk, size_t index, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !walk.seen.insert({st.st_dev, st.st_ino}).second) return false;
  TreeDir& dir = walk.dirs[index];
  dir.device = st.st_dev;
  dir.inode = st.st_ino;
  dir.size = static_cast<uint64_t>(st.st_size);
  dir.mtime = st.st_mtim;
  dir.ctime = st.st_ctim;
  return true;
}

// Gives frames.back() its handle again, from the child it was left for (".." of childfd,
// checked) or else from the start. Returns false when the directory is not there any more.
bool reopen(std::vector<Frame>& frames, const std::vector<TreeDir>& dirs, int childfd) {
  Frame& frame = frames.back();
  int fd = childfd >= 0 ? openat(childfd, "..", kDirFlags) : -1;
  if (fd >= 0 && !isdir(fd, dirs[frame.index])) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) fd = opentreedir(frames.front().fd, dirs, frame.index);
  frame.fd = fd;
  return fd >= 0;
}

// Counts what dirs[index] holds (its own documents unless counted already), now that
// everything below it is walked, into its parent (the frame on top, whose handle comes back
// from fd, index's own, when it was let go).
void donewith(Walk& walk, std::vector<Frame>& frames, size_t index, int fd, bool counted) {
  TreeDir& dir = walk.dirs[index];
  if (!counted) {
    for (const std::string& name : dir.names) {
      if (!walk.patterns.ownfile(name)) ++dir.documents;
    }
  }
  dir.hasdocuments = dir.documents > 0;
  if (frames.empty()) return;
  TreeDir& parent = walk.dirs[frames.back().index];
  if (dir.hasdocuments) {
    parent.subdirs.push_back(index);
    parent.documents += dir.documents;
  }
  if (frames.back().fd < 0 && !reopen(frames, walk.dirs, fd)) {
    // Moved or removed while the walk was below it: what is left of it is not walked.
    reportfailure(walk, frames.back().index, errno);
    frames.back().next = frames.back().subnames.size();
  }
}

// Looks at subdirectory name of the directory open at fd by its status (without opening it or
// following a link) and asks the recall what it listed, for a subdirectory at depth.
void lookahead(const Walk& walk, int fd, const std::string& name, size_t depth, Recalled& out) {
  out.looked = true;
  struct stat& st = out.st;
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    st = {};
    return;
  }
  const bool descend = walk.maxdepth < 0 || depth < size_t(walk.maxdepth);
  out.recalled = (*walk.recall)(st, descend, out.names, out.subnames);
  if (!out.recalled) {
    st = {};
    return;
  }
  for (const std::string& each : out.names) {
    if (!walk.patterns.ownfile(each)) ++out.documents;
  }
}

// Looks ahead at every subdirectory of frame at once, on up to jobs threads, when there are
// many: a folder of a thousand folders costs a thousand status calls and listings recalled.
void lookahead(const Walk& walk, Frame& frame, int jobs) {
  constexpr size_t kAheadFrom = 64;
  if (walk.recall == nullptr || jobs <= 1 || frame.subnames.size() < kAheadFrom) return;
  frame.ahead.resize(frame.subnames.size());
  const size_t depth = walk.dirs[frame.index].depth + 1;
  std::atomic<bool> nomemory{false};
  foreachindex(frame.subnames.size(), jobs, [&](size_t k) {
    try {
      lookahead(walk, frame.fd, frame.subnames[k], depth, frame.ahead[k]);
    } catch (const std::bad_alloc&) {
      // Looked up again in its turn, where running out of memory ends the walk as it would.
      frame.ahead[k] = Recalled();
      nomemory = true;
    }
  });
  if (nomemory) frame.ahead.clear();
}

// Takes top's subdirectory sub from what the recall knows (known, looked ahead or looked at
// now) when it has no subdirectory to enter: sub is then taken as it is, never opened (the
// handles that later open it check it is the very directory), or left out (*skip) when the
// walk was there already. False when it must be opened and listed; what the recall knows, if
// anything, stays in known for when it is.
bool recalledleaf(Walk& walk, const Frame& top, TreeDir& sub, Recalled& known, bool& skip) {
  if (!known.looked) lookahead(walk, top.fd, sub.name, sub.depth, known);
  if (!known.recalled || !known.subnames.empty()) return false;
  const struct stat& st = known.st;
  // Reached a second time (a bind mount): left out, as when it is opened.
  skip = !walk.seen.insert({st.st_dev, st.st_ino}).second;
  sub.device = st.st_dev;
  sub.inode = st.st_ino;
  sub.size = static_cast<uint64_t>(st.st_size);
  sub.mtime = st.st_mtim;
  sub.ctime = st.st_ctim;
  sub.listed = true;
  sub.recalled = true;
  sub.names = std::move(known.names);
  sub.documents = known.documents;
  return true;
}

}  // namespace

std::string treepath(const std::vector<TreeDir>& dirs, size_t index) {
  if (index == 0) return dirs[0].name;
  std::vector<const std::string*> parts;
  size_t length = 0;
  for (size_t i = index; i != 0; i = dirs[i].parent) {
    parts.push_back(&dirs[i].name);
    length += dirs[i].name.size() + 1;
  }
  const bool start = dirs[0].name != ".";
  if (start) parts.push_back(&dirs[0].name), length += dirs[0].name.size() + 1;
  std::string path;
  path.reserve(length);
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (!path.empty()) path += '/';
    path += **part;
  }
  return path;
}

std::vector<TreeDir> walktree(const char* start, int maxdepth, const NamePatterns& patterns,
                              int& failures, const TreeReuse* reuse, const WalkRecall* recall,
                              int jobs) {
  Walk walk{patterns, maxdepth, recall, 0, {}, {}};
  std::unique_ptr<Reused> reused;
  if (reuse != nullptr && reuse->old != nullptr && reuse->only != nullptr && !reuse->old->empty()) {
    reused = std::make_unique<Reused>(*reuse);
  }
  TreeDir root;
  root.name = start;
  walk.dirs.push_back(std::move(root));
  std::vector<Frame> frames;
  {
    const int fd = open(start, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    std::vector<std::string> subnames;
    if (fd < 0) {
      reportfailure(walk, 0, errno);
    } else if (!record(walk, 0, fd)) {
      reportfailure(walk, 0, errno);
      close(fd);
    } else if (!listdir(walk, 0, fd, subnames)) {
      close(fd);
    } else {
      frames.push_back({0, std::move(subnames), 0, fd, reused ? 0 : SIZE_MAX, std::string(), {}});
      if (!reused) lookahead(walk, frames.back(), jobs);
    }
  }

  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next < top.subnames.size()) {
      const std::string& subname = top.subnames[top.next++];
      // The run's own directory at the start (the search index's pieces) holds no documents.
      if (top.index == 0 && walk.patterns.ownfile(subname)) continue;
      size_t old = SIZE_MAX;
      std::string subpath;
      if (reused != nullptr) {
        old = reused->child(top.old, subname);
        subpath = top.path.empty() ? subname : top.path + "/" + subname;
        if (old != SIZE_MAX && !reused->relisted(subpath) && reused->old[old].listed) {
          copypart(walk, *reused, old, top.index);
          continue;
        }
      }
      const size_t index = walk.dirs.size();
      TreeDir sub;
      sub.name = subname;
      sub.parent = top.index;
      sub.depth = walk.dirs[top.index].depth + 1;
      Recalled known;
      if (!top.ahead.empty()) known = std::move(top.ahead[top.next - 1]);
      bool skip = false;
      if (walk.recall != nullptr && recalledleaf(walk, top, sub, known, skip)) {
        if (skip) continue;
        walk.dirs.push_back(std::move(sub));
        donewith(walk, frames, index, -1, true);
        continue;
      }
      const int subfd = openat(top.fd, subname.c_str(), kDirFlags);
      if (subfd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) continue;  // no longer a directory
        const int error = errno;
        walk.dirs.push_back(std::move(sub));
        reportfailure(walk, index, error);
        continue;
      }
      walk.dirs.push_back(std::move(sub));
      if (!record(walk, index, subfd)) {
        walk.dirs.pop_back();
        close(subfd);
        continue;
      }
      std::vector<std::string> subnames;
      if (!listdir(walk, index, subfd, subnames, &known)) {
        close(subfd);
        continue;
      }
      frames.push_back({index, std::move(subnames), 0, subfd, old, std::move(subpath), {}});
      if (!reused) lookahead(walk, frames.back(), jobs);
      // The levels far above are let go; climbing back reopens them through "..".
      if (frames.size() > kWalkHandles + 1) {
        Frame& far = frames[frames.size() - 1 - kWalkHandles];
        if (far.index != 0 && far.fd >= 0) {
          close(far.fd);
          far.fd = -1;
        }
      }
      continue;
    }

    Frame done = std::move(top);
    frames.pop_back();
    // Copied parts came in before their later siblings: the subdirectories in name order.
    if (reused != nullptr) {
      std::sort(walk.dirs[done.index].subdirs.begin(), walk.dirs[done.index].subdirs.end());
    }
    donewith(walk, frames, done.index, done.fd, false);
    if (done.fd >= 0) close(done.fd);
  }
  failures = walk.failures;
  return std::move(walk.dirs);
}

int opentreedir(int startfd, const std::vector<TreeDir>& dirs, size_t index) {
  std::vector<size_t> down;
  for (size_t i = index; i != 0; i = dirs[i].parent) down.push_back(i);
  int fd = fcntl(startfd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!isdir(fd, dirs[0])) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  for (auto i = down.rbegin(); i != down.rend(); ++i) {
    const int sub = opencomponent(fd, dirs[*i]);
    const int error = errno;
    close(fd);
    if (sub < 0) {
      errno = error;
      return -1;
    }
    fd = sub;
  }
  return fd;
}

TreeHandles::TreeHandles(int startfd, const std::vector<TreeDir>& dirs)
    : dirs_(dirs), startfd_(fcntl(startfd, F_DUPFD_CLOEXEC, 0)) {
  chain_.push_back(0);
  fds_.push_back(startfd_);
}

TreeHandles::~TreeHandles() {
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void TreeHandles::pop() {
  const int fd = fds_.back();
  chain_.pop_back();
  fds_.pop_back();
  if (fds_.back() < 0 && fd >= 0) {
    int up = openat(fd, "..", kDirFlags);
    if (up >= 0 && !isdir(up, dirs_[chain_.back()])) {
      close(up);
      up = -1;
    }
    fds_.back() = up;
  }
  if (fd >= 0) close(fd);
}

size_t treehandlesets(size_t wanted, long reserve) {
  struct rlimit limit;
  if (wanted <= 1 || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::max<size_t>(wanted, 1);
  }
  // Each set holds its copy of the start, kWalkHandles and one being opened.
  const long each = long(kWalkHandles) + 2;
  const long fit = (long(limit.rlim_cur) - reserve) / each;
  return static_cast<size_t>(std::clamp<long>(fit, 1, long(wanted)));
}

int TreeHandles::open(size_t index) {
  const int held = borrow(index);
  return held < 0 ? -1 : fcntl(held, F_DUPFD_CLOEXEC, 0);
}

int TreeHandles::borrow(size_t index) {
  if (startfd_ < 0) {
    errno = EBADF;
    return -1;
  }
  // Up to the deepest directory held that is index or one of its parents, noting the way down.
  std::vector<size_t> down;
  size_t at = index;
  for (;;) {
    const size_t held = chain_.back();
    while (dirs_[at].depth > dirs_[held].depth) {
      down.push_back(at);
      at = dirs_[at].parent;
    }
    if (at == held) break;
    pop();
  }
  if (fds_.back() < 0) {
    fds_.back() = opentreedir(startfd_, dirs_, chain_.back());
    if (fds_.back() < 0) return -1;
  }
  for (auto i = down.rbegin(); i != down.rend(); ++i) {
    const int sub = opencomponent(fds_.back(), dirs_[*i]);
    if (sub < 0) return -1;
    chain_.push_back(*i);
    fds_.push_back(sub);
    if (fds_.size() > kWalkHandles + 1) {
      int& far = fds_[fds_.size() - 1 - kWalkHandles];
      if (far >= 0 && far != startfd_) {
        close(far);
        far = -1;
      }
    }
  }
  return fds_.back();
}

}  // namespace brindlemap
