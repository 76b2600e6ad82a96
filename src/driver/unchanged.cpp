// Outputs compared with the files they would replace.
#include "driver/unchanged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace brindlemap {

namespace {

ssize_t appendcookie(void* cookie, const char* data, size_t size) {
  try {
    static_cast<std::string*>(cookie)->append(data, size);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

bool sameasfile(int dirfd, const char* name, std::string_view bytes) {
  const int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              static_cast<uint64_t>(st.st_size) == bytes.size();
  std::vector<char> block(same ? std::min<size_t>(bytes.size(), size_t{1} << 17) : 0);
  size_t at = 0;
  while (same && at < bytes.size()) {
    const ssize_t n = read(fd, block.data(), std::min(block.size(), bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::memcmp(block.data(), bytes.data() + at, static_cast<size_t>(n)) != 0) {
      same = false;
      break;
    }
    at += static_cast<size_t>(n);
  }
  // Nothing more than what was compared: a file that grew meanwhile is no match.
  char extra;
  if (same && read(fd, &extra, 1) != 0) same = false;
  close(fd);
  return same;
}

FILE* openstringstream(std::string& text) {
  cookie_io_functions_t io = {};
  io.write = appendcookie;
  FILE* stream = fopencookie(&text, "w", io);
  if (stream != nullptr) setvbuf(stream, nullptr, _IOFBF, size_t{1} << 16);
  return stream;
}

}  // namespace brindlemap
