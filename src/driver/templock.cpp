// The temporary file's lock protocol: create, or judge what is there by its lock, then create.
#include "driver/templock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "driver/cleanup.h"
#include "driver/heldfd.h"
#include "driver/tempnames.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

bool samefile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name is one of templeaf()'s numbered names: ".~tmpfile", digits, "~".
bool numberedtemporary(const char* name) {
  constexpr char kStem[] = ".~tmpfile";
  if (std::strncmp(name, kStem, sizeof kStem - 1) != 0) return false;
  const char* at = name + sizeof kStem - 1;
  if (*at < '0' || *at > '9') return false;
  while (*at >= '0' && *at <= '9') ++at;
  return at[0] == '~' && at[1] == '\0';
}

}  // namespace

Status locktemporary(int dirfd, mode_t mode, const TempShown& shown, int& fd, int& slot) {
  const Status failed = Status::failure(Failure::kOutput, "");
  const char* leaf = shown.leaf.c_str();
  auto refuse = [&](const char* why, bool removeit) {
    reportformat("%s: Could not open temp file %s!\n", messagetext(reportname()).c_str(),
                 messagepath(shown.outputname).c_str());
    reportformat("%s: %s%s\n", messagepath(shown.tempname).c_str(), why,
                 removeit ? "; remove it and run again" : "");
    return failed;
  };
  auto refusedirectory = [&](int error) {
    refuse(std::strerror(error), false);
    if (error == EACCES || error == EPERM || error == EROFS) {
      reportformat("%s: the output's directory cannot be written: %s\n",
                   messagepath(shown.directory).c_str(), std::strerror(error));
    }
    return failed;
  };
  auto standback = [&]() {
    reportformat("another run is writing %s\n", messagepath(shown.outputname).c_str());
    return failed;
  };
  // The lock on a stale file being taken over, held until our own file is locked, so that a
  // run that opened the stale file meanwhile finds it locked and stands back.
  HeldFd stale;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The file is ours from the moment open() creates it, but the handler learns of it only at
    // armcleanup(); a signal in between would leave it behind, so signals wait until then.
    HeldSignals signalswait;
    int created = openat(dirfd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         mode);
    if (created >= 0) {
      HeldFd ours;
      ours.reset(created);
      if (flock(created, LOCK_EX | LOCK_NB) != 0) {
        // Another run took our new file for a stale one and removes it: it is writing now.
        return errno == EWOULDBLOCK ? standback() : refuse(std::strerror(errno), false);
      }
      struct stat held, named;
      if (fstat(created, &held) != 0 ||
          fstatat(dirfd, leaf, &named, AT_SYMLINK_NOFOLLOW) != 0 || !samefile(held, named)) {
        continue;
      }
      // The umask narrowed the mode at creation; the page gets exactly the output's mode, and
      // gets it before it holds a byte.
      if (fchmod(created, mode) != 0) {
        int error = errno;
        unlinkat(dirfd, leaf, 0);
        return refuse(std::strerror(error), false);
      }
      fd = created;
      ours.fd = -1;
      slot = armcleanup(dirfd, leaf);
      // A staging name left by a killed run is ours to clear, but only under the page's own
      // temporary name: that lock is what keeps every other run's backup step out of this
      // directory. The cache's file and the numbered files of several outputs are locked apart
      // from it, while another run may be between its link and its rename of the staging name.
      // What cannot be removed (another user's, in a sticky directory) stays; the backup step
      // reports it if it is in the way.
      if (shown.leaf == kTempName) unlinkat(dirfd, kStagingName, 0);
      return Status{};
    }
    if (errno != EEXIST) return refusedirectory(errno);

    // Something is at the name. A file of ours taken over a moment ago was replaced by another
    // run's, which then holds the directory: its lock decides below.
    stale.reset();
    struct stat named;
    if (fstatat(dirfd, leaf, &named, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return refuse(std::strerror(errno), false);
    }
    if (S_ISLNK(named.st_mode)) return refuse("is a symbolic link", true);
    if (!S_ISREG(named.st_mode)) return refuse("is not a regular file", true);
    if (named.st_uid != geteuid()) return refuse("belongs to another user", true);
    int old = openat(dirfd, leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) {
      if (errno == ENOENT) continue;
      return refuse(std::strerror(errno), true);
    }
    stale.reset(old);
    struct stat held;
    if (fstat(old, &held) != 0 || !samefile(held, named)) continue;
    if (held.st_uid != geteuid()) return refuse("belongs to another user", true);
    // A live run's file is judged by its lock alone: what it looks like is that run's business.
    if (flock(old, LOCK_EX | LOCK_NB) != 0) {
      return errno == EWOULDBLOCK ? standback() : refuse(std::strerror(errno), false);
    }
    // The file may have moved on since it was looked at (renamed to the output by the run that
    // wrote it, then linked as a backup): only what still stands at the name is judged.
    if (fstatat(dirfd, leaf, &named, AT_SYMLINK_NOFOLLOW) != 0 || !samefile(held, named)) {
      continue;
    }
    if (fstat(old, &held) != 0) return refuse(std::strerror(errno), false);
    if (held.st_nlink != 1) return refuse("has another name (a hard link)", true);
    // Left by a run that died: its name goes, and the next round creates our own file.
    if (unlinkat(dirfd, leaf, 0) != 0 && errno != ENOENT) {
      return refuse(std::strerror(errno), false);
    }
  }
  return refuse("keeps changing while it is being taken over", false);
}

void removestaletemporaries(int dirfd) {
  const int listfd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listfd < 0 ? nullptr : fdopendir(listfd);
  if (dir == nullptr) {
    if (listfd >= 0) close(listfd);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    if (numberedtemporary(entry->d_name)) found.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : found) {
    struct stat named, held;
    if (fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_uid != geteuid()) {
      continue;
    }
    HeldFd old;
    old.reset(openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                              O_CLOEXEC));
    if (old.fd < 0 || fstat(old.fd, &held) != 0 || !samefile(held, named)) continue;
    if (flock(old.fd, LOCK_EX | LOCK_NB) != 0) continue;
    if (fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !samefile(held, named) || fstat(old.fd, &held) != 0 || held.st_nlink != 1) {
      continue;
    }
    unlinkat(dirfd, name.c_str(), 0);
  }
}

}  // namespace brindlemap
