// The tree's inotify watches: set through directory handles, kept per folder path, and the
// kernel's events turned into the folders they changed.
#include "collect/treewatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "collect/treewalk.h"

namespace brindlemap {

namespace {

constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_ONLYDIR | IN_EXCL_UNLINK;

std::string childpath(const std::string& dir, const char* name) {
  return dir.empty() ? std::string(name) : dir + "/" + name;
}

size_t depthof(const std::string& path) {
  return path.empty() ? 0 : 1 + static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
}

long long nowms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

TreeWatch::~TreeWatch() {
  if (inotify_ >= 0) close(inotify_);
  if (topfd_ >= 0) close(topfd_);
}

Status TreeWatch::start(int topfd, int maxdepth, const NamePatterns& patterns,
                        std::vector<std::string> ignored) {
  ignored_ = std::move(ignored);
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) {
    return Status::failure(Failure::kRequest,
                           std::string("--watch: inotify: ") + std::strerror(errno) + "\n");
  }
  topfd_ = fcntl(topfd, F_DUPFD_CLOEXEC, 0);
  if (topfd_ < 0) {
    return Status::failure(Failure::kRequest, std::string("--watch: ") + std::strerror(errno) + "\n");
  }
  maxdepth_ = maxdepth;
  patterns_ = &patterns;
  watchtree("", false);
  return Status{};
}

void TreeWatch::watchtree(const std::string& top, bool mark) {
  std::vector<std::string> stack{top};
  while (!stack.empty()) {
    std::string path = std::move(stack.back());
    stack.pop_back();
    // Each folder through its own handle, never following a link at its last step; the watch is
    // set on the handle (its /proc name), so it is on the very folder opened.
    const int fd = path.empty() ? fcntl(topfd_, F_DUPFD_CLOEXEC, 0)
                                : openat(topfd_, path.c_str(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // gone again, or not a folder: its parent's event said so
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    const int wd = inotify_add_watch(inotify_, handle.c_str(), kFolderEvents);
    if (wd < 0) {
      // Said once, with one rescan: a later rescan meets the same limit and must not loop.
      if (errno == ENOSPC && !saidlimit_) {
        saidlimit_ = true;
        rescan_ = true;
        messages_.push_back("--watch: the limit of inotify watches is reached (" +
                            std::to_string(paths_.size()) +
                            " folders watched; see fs.inotify.max_user_watches): changes in the "
                            "others are found only by a rescan");
      } else if (errno != ENOSPC && !saidfailed_) {
        saidfailed_ = true;
        rescan_ = true;
        messages_.push_back("--watch: " + (path.empty() ? std::string(".") : path) + ": " +
                            std::strerror(errno));
      }
      close(fd);
      continue;
    }
    paths_[wd] = path;
    if (mark) pending_.push_back(path);
    // Listed after the watch is set: a folder made meanwhile is either listed here or reported
    // by the watch, never neither.
    const bool descend = maxdepth_ < 0 || depthof(path) < static_cast<size_t>(maxdepth_);
    DIR* dir = descend ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
      close(fd);
      continue;
    }
    while (const dirent* found = readdir(dir)) {
      const char* name = found->d_name;
      if (!enteredname(name)) continue;
      // The run's own folder at the top (the search index's pieces) is not the tree's, as in
      // the walk: its thousands of files written by a pass would only flood the queue.
      if (path.empty() && patterns_->ownfile(name)) continue;
      unsigned char type = found->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      }
      if (type == DT_DIR) stack.push_back(childpath(path, name));
    }
    closedir(dir);
  }
}

bool TreeWatch::drain() {
  alignas(inotify_event) char buffer[64 * 1024];
  bool any = false;
  for (;;) {
    const ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        rescan_ = any = true;
        if (!saidoverflow_) {
          saidoverflow_ = true;
          messages_.push_back("--watch: events were lost (the inotify queue overflowed): "
                              "rescanning the tree");
        }
        continue;
      }
      auto found = paths_.find(event->wd);
      if (found == paths_.end()) continue;
      const std::string path = found->second;
      if (event->mask & IN_IGNORED) {
        paths_.erase(found);
        continue;
      }
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) continue;  // its parent tells
      const char* name = event->len > 0 ? event->name : "";
      if (event->mask & IN_ISDIR) {
        if (!enteredname(name) || (path.empty() && patterns_->ownfile(name))) continue;
        any = true;
        pending_.push_back(path);
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          const std::string sub = childpath(path, name);
          if (maxdepth_ < 0 || depthof(sub) <= static_cast<size_t>(maxdepth_)) {
            watchtree(sub, true);
          }
        }
        if (event->mask & IN_MOVED_FROM) {
          // The folder's watches now name a path that is gone; everything is looked at again
          // and the watches set anew.
          rescan_ = true;
          if (!saidmoved_) {
            saidmoved_ = true;
            messages_.push_back("--watch: a folder was renamed: rescanning the tree");
          }
        }
        continue;
      }
      if (event->len == 0 || !patterns_->matches(name) ||
          std::find(ignored_.begin(), ignored_.end(), name) != ignored_.end()) {
        continue;
      }
      any = true;
      pending_.push_back(path);
    }
  }
}

bool TreeWatch::wait(WatchChanges& changes, int stopfd, int idlems) {
  changes = WatchChanges{};
  long long first = -1;
  for (;;) {
    if (first < 0 && (!pending_.empty() || rescan_)) first = nowms();
    int timeout = idlems;
    if (first >= 0) {
      const long long left = first + kWatchBurstMs - nowms();
      timeout = static_cast<int>(std::max(0LL, std::min<long long>(kWatchQuietMs, left)));
    }
    struct pollfd fds[2] = {{inotify_, POLLIN, 0}, {stopfd, POLLIN, 0}};
    const int ready = poll(fds, stopfd >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (stopfd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return false;
    const bool quiet = ready == 0 || !(fds[0].revents & POLLIN) || !drain();
    if (first >= 0 && (quiet || nowms() - first >= kWatchBurstMs)) break;
    if (first < 0 && ready == 0 && idlems >= 0 && pending_.empty() && !rescan_) return true;
  }
  if (rescan_) {
    // Everything again: the watches too, since folders may have come meanwhile.
    watchtree("", false);
    pending_.clear();
  }
  std::sort(pending_.begin(), pending_.end());
  pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
  changes.dirs = std::move(pending_);
  changes.rescan = rescan_;
  changes.messages = std::move(messages_);
  pending_.clear();
  messages_.clear();
  rescan_ = false;
  return true;
}

}  // namespace brindlemap
