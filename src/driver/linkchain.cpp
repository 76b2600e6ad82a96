// Link chains: one link at a time, each looked at where it sits, each target's directory opened
// by the kernel relative to the directory before.
#include "driver/linkchain.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "collect/linkowner.h"
#include "driver/heldfd.h"
#include "driver/tempnames.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxHops = 40;

void reporterror(const std::string& name, int error) {
  reportformat("%s: %s\n", messagepath(name).c_str(), std::strerror(error));
}

// Opens the directory part of path (following links, as any lookup by the kernel), relative to
// at, and sets leaf to the last part. Returns the descriptor or -1 with errno set.
int opendirectorypart(int at, const std::string& path, std::string& leaf) {
  size_t slash = path.rfind('/');
  leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string dir =
      slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
  return openat(at, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool directoryleaf(const std::string& leaf) {
  return leaf.empty() || leaf == "." || leaf == "..";
}

}  // namespace

Status checkoutputlink(const char* outputname) {
  std::string leaf;
  HeldFd dir;
  dir.reset(opendirectorypart(AT_FDCWD, outputname, leaf));
  struct stat st;
  if (dir.fd >= 0 && fstatat(dir.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode) && !mayfollow(dir.fd, st)) {
    reportformat("%s: a symbolic link of another user; not followed\n",
                 messagepath(outputname).c_str());
    return Status::failure(Failure::kOutput, "");
  }
  return Status{};
}

Status followchain(const char* outputname, const std::string& templeaf, ChainEnd& end) {
  const Status failed = Status::failure(Failure::kOutput, "");
  end.shown = outputname;
  HeldFd dir;
  dir.reset(opendirectorypart(AT_FDCWD, end.shown, end.name));
  for (int hops = 0;; ++hops) {
    if (dir.fd < 0) {
      // The directory to write in is missing or cannot be searched.
      const int error = errno;
      reportformat("%s: Could not open temp file %s!\n", messagetext(reportname()).c_str(),
                   messagepath(outputname).c_str());
      reporterror(sibling(end.shown, templeaf.c_str()), error);
      const std::string where = directoryshown(end.shown);
      if (error == ENOENT) {
        reportformat("%s: the output's directory does not exist\n",
                     messagepath(where).c_str());
      } else {
        reportformat("%s: the output's directory cannot be opened: %s\n",
                     messagepath(where).c_str(), std::strerror(error));
      }
      return failed;
    }
    if (directoryleaf(end.name)) {
      reporterror(end.shown, EISDIR);
      return failed;
    }
    if (fstatat(dir.fd, end.name.c_str(), &end.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        reporterror(end.shown, errno);
        return failed;
      }
      end.exists = false;
      break;
    }
    if (!S_ISLNK(end.st.st_mode)) {
      end.exists = true;
      break;
    }
    if (hops == kMaxHops) {
      reporterror(outputname, ELOOP);
      return failed;
    }
    if (!mayfollow(dir.fd, end.st)) {
      reportformat("%s: a symbolic link of another user; not followed\n",
                   messagepath(end.shown).c_str());
      return failed;
    }
    char buffer[PATH_MAX];
    ssize_t n = readlinkat(dir.fd, end.name.c_str(), buffer, sizeof buffer);
    if (n < 0 || static_cast<size_t>(n) == sizeof buffer) {
      reporterror(end.shown, n < 0 ? errno : ENAMETOOLONG);
      return failed;
    }
    std::string next(buffer, static_cast<size_t>(n));
    // A relative link is read from the directory that holds it.
    size_t slash = end.shown.rfind('/');
    end.shown = next[0] != '/' && slash != std::string::npos
                    ? end.shown.substr(0, slash + 1) + next
                    : next;
    dir.reset(opendirectorypart(dir.fd, next, end.name));
  }
  end.dirfd = dir.fd;
  dir.fd = -1;
  return Status{};
}

bool resolveoutput(const std::string& outputname, std::string& target) {
  target = outputname;
  for (int hops = 0; hops < kMaxHops; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char buffer[PATH_MAX];
    ssize_t n = readlink(target.c_str(), buffer, sizeof buffer);
    if (n < 0) return true;  // gone since the lstat: the name itself is what is left
    if (static_cast<size_t>(n) == sizeof buffer) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(buffer, static_cast<size_t>(n));
    // A relative link is read from the directory that holds it.
    size_t slash = target.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
    target = next;
  }
  errno = ELOOP;
  return false;
}

}  // namespace brindlemap
