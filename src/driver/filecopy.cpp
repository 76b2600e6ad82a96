// File copy: read and write in blocks, every failure undone, for where no hard link can be made.
#include "driver/filecopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brindlemap {

bool copyfile(int dirfd, const char* from, const char* to) {
  int in = openat(dirfd, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISREG(st.st_mode) ? errno : EINVAL;
    close(in);
    errno = error;
    return false;
  }
  int out = openat(dirfd, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   st.st_mode & 07777);
  if (out < 0) {
    int error = errno;
    close(in);
    errno = error;
    return false;
  }
  // The umask narrowed the mode at creation; a copy standing in for a second name keeps it all.
  int error = fchmod(out, st.st_mode & 07777) != 0 ? errno : 0;
  char buffer[65536];
  while (error == 0) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; error == 0 && done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = w < 0 ? errno : ENOSPC;
      if (w > 0) done += w;
    }
  }
  if (error == 0 && fsync(out) != 0) error = errno;
  if (close(out) != 0 && error == 0) error = errno;
  close(in);
  if (error != 0) {
    unlinkat(dirfd, to, 0);
    errno = error;
    return false;
  }
  return true;
}

}  // namespace brindlemap
