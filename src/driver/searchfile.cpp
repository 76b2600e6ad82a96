// Writing a tree's search index into its start directory.
#include "driver/searchfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "driver/pagefile.h"
#include "driver/unchanged.h"
#include "text/fanout.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// Up to this many pieces written are made durable one by one; more by a sync of the file system.
constexpr size_t kPiecesSyncedApart = 64;

// Bytes of an old root read for what it recorded at its start.
constexpr size_t kRootStart = 4096;

// True when the file at name may be replaced: there is none, or it is an index this program
// wrote (a regular file that begins with the mark); then start, when given, gets the first
// kRootStart bytes of that file.
bool replaceable(const char* name, int& error, std::string* start = nullptr) {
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
  std::string head(start != nullptr ? kRootStart : sizeof kSearchIndexMark - 1, '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  head.resize(got);
  const bool ours = head.starts_with(kSearchIndexMark);
  if (ours && start != nullptr) *start = std::move(head);
  return ours;
}

// True when dirfd's regular file name holds exactly text.
bool holds(int dirfd, const std::string& name, const std::string& text) {
  const int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<size_t>(st.st_size) == text.size();
  std::string got(same ? text.size() : 0, '\0');
  size_t at = 0;
  while (same && at < got.size()) {
    const ssize_t n = read(fd, got.data() + at, got.size() - at);
    if (n <= 0) same = false;
    else at += static_cast<size_t>(n);
  }
  close(fd);
  return same && got == text;
}

// Writes text as name in dirfd through name + ".~tmp~", renamed over it. Returns 0 or an errno.
int putfile(int dirfd, const std::string& name, const std::string& text, mode_t mode) {
  const std::string temporary = name + ".~tmp~";
  unlinkat(dirfd, temporary.c_str(), 0);
  const int fd = openat(dirfd, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  int error = 0;
  for (size_t at = 0; at < text.size() && error == 0;) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) at += static_cast<size_t>(n);
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && renameat(dirfd, temporary.c_str(), dirfd, name.c_str()) != 0) error = errno;
  if (error != 0) unlinkat(dirfd, temporary.c_str(), 0);
  return error;
}

// Whether name is a piece's file name, or one's temporary file: wN.NAME.js or dN.NAME.js (NAME
// kSearchNameSize letters and digits), or an earlier version's TAG.wN.js, TAG.dN.js, either
// with .rR before .js (TAG 8 hex digits).
bool piecename(std::string_view s) {
  if (s.ends_with(".~tmp~")) s.remove_suffix(6);
  if (!s.ends_with(".js")) return false;
  s.remove_suffix(3);
  // Whether s from at on begins with a digit; at is moved past the digits.
  auto digits = [&](size_t& at) {
    const size_t from = at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    return at > from;
  };
  auto earlier = [&] {
    if (s.size() < 10 || s[8] != '.' || (s[9] != 'w' && s[9] != 'd')) return false;
    for (size_t i = 0; i < 8; ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    size_t at = 10;
    if (!digits(at)) return false;
    if (at == s.size()) return true;
    if (s.substr(at, 2) != ".r") return false;
    at += 2;
    return digits(at) && at == s.size();
  };
  auto named = [&] {
    size_t at = 1;
    if (s.empty() || (s[0] != 'w' && s[0] != 'd') || !digits(at)) return false;
    if (at + 1 + kSearchNameSize != s.size() || s[at] != '.') return false;
    for (size_t i = at + 1; i < s.size(); ++i) {
      const char c = s[i];
      if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'v')) return false;
    }
    return true;
  };
  return named() || earlier();
}

// Removes the pieces in dirfd that index's last write did not name.
void removestale(int dirfd, const SearchIndex& index) {
  const int fd = dup(dirfd);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* e = readdir(dir)) {
    if (piecename(e->d_name) && !index.current(e->d_name)) {
      stale.emplace_back(e->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : stale) unlinkat(dirfd, name.c_str(), 0);
}

// Removes what a killed run of an earlier version left: its index written under a name of
// mkstemp's ("search-index.js.XXXXXX"), a regular file of the running user that begins with the
// mark. Called while the page file holds the directory's lock.
void removeleftovers() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  const std::string prefix = std::string(kSearchIndexName) + ".";
  while (const dirent* found = readdir(dir)) {
    const std::string name = found->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    int error = 0;
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        replaceable(name.c_str(), error) && error == EEXIST) {
      stale.push_back(name);
    }
  }
  closedir(dir);
  for (const std::string& name : stale) unlink(name.c_str());
}

}  // namespace

int writesearchfile(SearchIndex& index, const char* progname, bool fresh) {
  int error = 0;
  std::string start;  // the start of the old root, ours
  if (!replaceable(kSearchIndexName, error, fresh ? nullptr : &start)) {
    if (error == EEXIST) {
      reportformat("%s: %s: not replaced: it is not a search index this program wrote\n",
                   progname, kSearchIndexName);
    } else {
      reportformat("%s: %s: %s\n", progname, kSearchIndexName, std::strerror(error));
    }
    return 1;
  }
  if (!start.empty()) index.reusestatistics(start);
  const mode_t mask = umask(0);
  umask(mask);
  if (mkdir(kSearchPieceDir, 0777 & ~mask) != 0 && errno != EEXIST) {
    reportformat("%s: %s: %s\n", progname, kSearchPieceDir, std::strerror(errno));
    return 1;
  }
  const int dirfd = open(kSearchPieceDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirfd < 0) {
    reportformat("%s: %s: %s\n", progname, kSearchPieceDir,
                 errno == ELOOP || errno == ENOTDIR ? "not replaced: it is not a directory"
                                                    : std::strerror(errno));
    return 1;
  }
  const size_t piecedir = std::strlen(kSearchPieceDir) + 1;
  std::string failed;
  std::mutex failing;
  bool reported = false;
  // The pieces are put from several threads at once; the root alone, after them.
  std::atomic<bool> wrote{false};
  std::vector<std::string> put;  // the pieces written, while they are few
  bool many = false;
  error = index.write([&](const std::string& name, const std::string& text) {
    if (name != kSearchIndexName) {
      const std::string piece = name.substr(piecedir);
      if (holds(dirfd, piece, text)) return 0;
      wrote = true;
      const int e = putfile(dirfd, piece, text, 0644 & ~mask);
      std::lock_guard<std::mutex> lock(failing);
      if (e != 0 && failed.empty()) failed = name;
      if (e == 0 && !many) {
        many = put.size() >= kPiecesSyncedApart;
        if (many) put.clear();
        else put.push_back(piece);
      }
      return e;
    }
    // Nothing changed: the root is left as it is, as every piece was.
    if (!wrote && sameasfile(AT_FDCWD, kSearchIndexName, text)) return 0;
    // Every piece durable before the root that names them is in place: an update's few each on
    // its own (together), a whole write's by one sync of the file system, which also writes
    // out whatever else is waiting on it.
    std::vector<int> errors(put.size(), 0);
    if (!many) {
      foreachindex(put.size(), index.jobs(), [&](size_t i) {
        const int fd = openat(dirfd, put[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) errors[i] = errno;
        if (fd >= 0) close(fd);
      });
    }
    for (int e : errors) {
      if (e == 0) continue;
      failed = kSearchPieceDir;
      return e;
    }
    if ((many && syncfs(dirfd) != 0) || fsync(dirfd) != 0) {
      failed = kSearchPieceDir;
      return errno;
    }
    // The root through a page file, as every listing the program writes: a temporary name the
    // ending signals remove, made durable, renamed into place, its directory made durable.
    const int startfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startfd < 0) {
      failed = name;
      return errno;
    }
    PageFile page;
    Status opened = page.open(startfd, kSearchIndexName, kSearchIndexName);
    close(startfd);
    if (!opened.ok()) {
      reportline(opened.message);
      reported = true;
      return 1;
    }
    removeleftovers();
    page.withoutbackup();
    std::fwrite(text.data(), 1, text.size(), page.stream());
    Status committed = page.commit(true);
    if (!committed.ok()) {
      reportline(committed.message);
      reported = true;
      return 1;
    }
    return 0;
  });
  if (error == 0 && index.superseded().empty()) {
    removestale(dirfd, index);
  } else if (error == 0) {
    // An update: what it replaced, by name, without reading the whole directory.
    for (const std::string& piece : index.superseded()) unlinkat(dirfd, piece.c_str(), 0);
  }
  close(dirfd);
  if (error != 0) {
    if (!reported) reportformat("%s: %s: %s\n", progname, failed.c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace brindlemap
