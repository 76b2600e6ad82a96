// Writing a tree's search index into its start directory.
#include "driver/searchfile.h"
#include "text/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brindlemap {

namespace {

// True when the file at name may be replaced: there is none, or it is an index this program
// wrote (a regular file that begins with the mark).
bool replaceable(const char* name, int& error) {
  struct stat st;
  if (lstat(name, &st) != 0) {
    error = errno == ENOENT ? 0 : errno;
    return errno == ENOENT;
  }
  error = EEXIST;
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char head[sizeof kSearchIndexMark - 1];
  const ssize_t n = read(fd, head, sizeof head);
  close(fd);
  return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kSearchIndexMark, sizeof head) == 0;
}

}  // namespace

int writesearchfile(const SearchIndex& index, const char* progname) {
  int error = 0;
  if (!replaceable(kSearchIndexName, error)) {
    if (error == EEXIST) {
      reportformat("%s: %s: not replaced: it is not a search index this program wrote\n",
                   progname, kSearchIndexName);
    } else {
      reportformat("%s: %s: %s\n", progname, kSearchIndexName, std::strerror(error));
    }
    return 1;
  }
  std::string temporary = std::string(kSearchIndexName) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  FILE* out = fd < 0 ? nullptr : fdopen(fd, "w");
  if (out == nullptr) {
    error = errno;
    if (fd >= 0) close(fd);
    if (fd >= 0) unlink(temporary.c_str());
    reportformat("%s: %s: %s\n", progname, kSearchIndexName, std::strerror(error));
    return 1;
  }
  // As open() would have made it: mkstemp's file is for its owner alone.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0644 & ~mask);
  index.write(out);
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  error = errno;
  if (std::fclose(out) != 0 && written) error = errno;
  if (!written || rename(temporary.c_str(), kSearchIndexName) != 0) {
    if (written) error = errno;
    unlink(temporary.c_str());
    reportformat("%s: %s: %s\n", progname, kSearchIndexName, std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace brindlemap
