// HeldFd: a file descriptor closed when it goes out of scope.
#pragma once

#include <unistd.h>

namespace brindlemap {

// Holds fd (-1: nothing) and closes it on reset() or destruction; fd = -1 hands it on.
struct HeldFd {
  int fd = -1;
  HeldFd() = default;
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;
  ~HeldFd() { reset(); }
  void reset(int newfd = -1) {
    if (fd >= 0) close(fd);
    fd = newfd;
  }
};

}  // namespace brindlemap
