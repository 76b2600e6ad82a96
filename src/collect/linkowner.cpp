// Symbolic links of other users: the owner rule and a chain of links followed under it.
#include "collect/linkowner.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace brindlemap {

bool mayfollow(int dirfd, const struct stat& link) {
  struct stat dir;
  if (fstat(dirfd, &dir) != 0) return false;
  return link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

LinkChain followlinks(int dirfd, const char* name, LinkEnd& end, int& error) {
  int dir = dirfd == AT_FDCWD ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (dir < 0) {
    error = errno;
    return LinkChain::kFailed;
  }
  std::string& leaf = end.leaf;
  leaf = name;
  end.vouched = false;
  // The kernel's own limit on links followed in one lookup.
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st;
    if (fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      end.dirfd = dir;
      return LinkChain::kEnd;
    }
    if (!mayfollow(dir, st) || (end.vouched && st.st_uid != end.owner && st.st_uid != geteuid())) {
      close(dir);
      return LinkChain::kForeign;
    }
    if (st.st_uid != geteuid()) {
      end.vouched = true;
      end.owner = st.st_uid;
    }
    char buffer[PATH_MAX];
    const ssize_t n = readlinkat(dir, leaf.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) == sizeof buffer) {
      error = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
      close(dir);
      return LinkChain::kFailed;
    }
    const std::string target(buffer, static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    const std::string part =
        slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : target.substr(0, slash);
    leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = errno;
    close(dir);
    if (next < 0) return LinkChain::kFailed;
    dir = next;
    // A target that ends in '/' (or names "." or "..") is a directory, never a document.
    if (leaf.empty() || leaf == "." || leaf == "..") {
      leaf.clear();
      leaf.push_back('.');
    }
  }
  close(dir);
  error = ELOOP;
  return LinkChain::kFailed;
}

}  // namespace brindlemap
