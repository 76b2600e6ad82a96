// PageFile: the locked temporary file, durable writes and the replacement of the output file.
#include "driver/pagefile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// The temporary files to remove if the process ends before their pages are in place: always
// kTempName, in the directory each slot holds open; one slot per page file open at once (a tree
// run keeps a batch of them), holding the descriptor + 1 (0: free). Plain values, because the
// handler may read nothing else.
constexpr char kTempName[] = ".~tmpfile~";
constexpr char kStagingName[] = ".~tmpbak~";
std::atomic<int> pending[PageFile::kMaxOpen];

void removepending() {
  for (std::atomic<int>& slot : pending) {
    const int held = slot.exchange(0);
    if (held > 0) unlinkat(held - 1, kTempName, 0);
  }
}

// Set by the first handler to run. Signals reach several threads at once (a batch syncs its
// pages on several); the process must not end, through a handler that found nothing left to
// remove, while another is still removing files, so only the first handler removes them and
// ends the process, and any other waits for that end.
std::atomic<bool> ending{false};

void onsignal(int sig) {
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  removepending();
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Records dirfd (kept open by the caller until disarm) for the handler; returns its slot, or -1
// when every slot is taken, and then the file is not removed on a signal.
int arm(int dirfd) {
  static bool installed = false;
  if (!installed) {
    installed = true;
    for (int sig : kEndingSignals) {
      // A signal the caller chose to ignore (nohup, a background job) stays ignored: catching
      // it would turn it into the end of the run.
      struct sigaction old;
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      struct sigaction action = {};
      action.sa_handler = onsignal;
      // No ending signal interrupts a handler on its own thread, which would then wait for
      // itself.
      sigemptyset(&action.sa_mask);
      for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
      sigaction(sig, &action, nullptr);
    }
  }
  for (int slot = 0; slot < int(PageFile::kMaxOpen); ++slot) {
    int empty = 0;
    if (pending[slot].compare_exchange_strong(empty, dirfd + 1)) return slot;
  }
  return -1;
}

void disarm(int& slot) {
  if (slot >= 0) pending[slot] = 0;
  slot = -1;
}

// Holds the ending signals back while it lives, for the steps during which the handler's idea
// of the temporary file is out of date; a signal held here is acted on once they are done.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t old_;
};

void reporterror(const std::string& name, int error) {
  reportformat("%s: %s\n", messagetext(name).c_str(), std::strerror(error));
}

// The name `leaf` would have in the directory of path.
std::string sibling(const std::string& path, const char* leaf) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(leaf) : path.substr(0, slash + 1) + leaf;
}

// The directory of path as reports name it: "." for a bare name, "/" for one at the root.
std::string directoryshown(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool samefile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A rename within dirfd that fails when the new name exists. Without kernel support for that,
// a hard link gives the same guarantee.
int renamenoreplace(int dirfd, const char* from, const char* to) {
  if (renameat2(dirfd, from, dirfd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (linkat(dirfd, from, dirfd, to, 0) != 0) return -1;
  unlinkat(dirfd, from, 0);
  return 0;
}

mode_t currentumask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Whether a failed link() means that this file system cannot give the file a second name, so
// that a copy has to stand in for it.
bool nohardlinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Copies the regular file from to the new name to, both in dirfd, with from's mode, durably.
// Returns 0, or -1 with errno set and nothing left at to.
int copyfile(int dirfd, const char* from, const char* to) {
  int in = openat(dirfd, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISREG(st.st_mode) ? errno : EINVAL;
    close(in);
    errno = error;
    return -1;
  }
  int out = openat(dirfd, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   st.st_mode & 07777);
  if (out < 0) {
    int error = errno;
    close(in);
    errno = error;
    return -1;
  }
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
    return -1;
  }
  return 0;
}

// What a name that must be a regular file (or nothing) is instead; null when it is one.
const char* notregular(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISLNK(mode)) return "is a symbolic link";
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a regular file";
}

// Whether the symbolic link link, found in the directory dirfd, may be followed: it belongs to
// the running user or to the directory's owner, as the kernel's protected-symlinks rule has it.
bool mayfollow(int dirfd, const struct stat& link) {
  struct stat dir;
  if (fstat(dirfd, &dir) != 0) return false;
  return link.st_uid == geteuid() || link.st_uid == dir.st_uid;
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

// Closes a descriptor when it goes out of scope; -1 holds nothing.
struct HeldFd {
  int fd = -1;
  ~HeldFd() { reset(); }
  void reset(int newfd = -1) {
    if (fd >= 0) close(fd);
    fd = newfd;
  }
};

}  // namespace

std::string PageFile::tempname(const char* outputname) {
  return sibling(outputname, kTempName);
}

bool PageFile::resolveoutput(const std::string& outputname, std::string& target) {
  target = outputname;
  // The kernel's own limit on links followed in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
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

PageFile::~PageFile() {
  abandon();
  if (dirfd_ >= 0) close(dirfd_);
}

ssize_t PageFile::cookiewrite(void* cookie, const char* data, size_t size) {
  PageFile* self = static_cast<PageFile*>(cookie);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(self->fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (self->writeerror_ == 0) self->writeerror_ = n < 0 ? errno : ENOSPC;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

namespace {

void ignorefatalsignals() {
  // A file-size limit must show as a failed write that we can clean up after, not kill us. So
  // must a console that went away: with standard error on a pipe whose reader has gone (a pager
  // that was quit), the spinner's next write would end the run halfway through the page.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int PageFile::open(const char* outputname, const char* progname) {
  progname_ = progname;
  ignorefatalsignals();

  // The link at the output name itself, also when what it leads to is written into directly.
  std::string leaf;
  HeldFd dir;
  dir.reset(opendirectorypart(AT_FDCWD, outputname, leaf));
  struct stat st;
  if (dir.fd >= 0 && fstatat(dir.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode) && !mayfollow(dir.fd, st)) {
    reportformat("%s: a symbolic link of another user; not followed\n",
                 messagetext(outputname).c_str());
    return -1;
  }

  // Devices and FIFOs are looked at through any links, /proc's included (/dev/stderr names a
  // pipe through one), and written into directly: replacing one with a regular file would break
  // whatever else uses it.
  if (stat(outputname, &st) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    shown_ = outputname;
    int fd = ::open(outputname, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      reporterror(shown_, errno);
      return -1;
    }
    // What was looked at may have been swapped for a file since; that one is not written into.
    if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
      close(fd);
      reportformat("%s: changed while it was opened; nothing written\n",
                   messagetext(outputname).c_str());
      return -1;
    }
    fd_ = fd;
    direct_ = true;
    return openstream();
  }
  return openin(outputname);
}

// Follows the chain of links at outputname to the file to replace, one link at a time: the
// kernel looks up each target's directory part, each link is checked by mayfollow().
int PageFile::openin(const char* outputname) {
  shown_ = outputname;
  HeldFd dir;
  dir.reset(opendirectorypart(AT_FDCWD, shown_, name_));
  struct stat st;
  bool exists = false;
  // The kernel's own limit on links followed in one lookup.
  for (int hops = 0;; ++hops) {
    tempname_ = sibling(shown_, kTempName);
    if (dir.fd < 0) {
      // The directory to write in is missing or cannot be searched.
      const int error = errno;
      reportformat("%s: Could not open temp file %s!\n", messagetext(progname_).c_str(),
                   messagetext(outputname).c_str());
      reporterror(tempname_, error);
      const std::string where = directoryshown(shown_);
      if (error == ENOENT) {
        reportformat("%s: the output's directory does not exist\n",
                     messagetext(where).c_str());
      } else {
        reportformat("%s: the output's directory cannot be opened: %s\n",
                     messagetext(where).c_str(), std::strerror(error));
      }
      return -1;
    }
    if (directoryleaf(name_)) {
      reporterror(shown_, EISDIR);
      return -1;
    }
    if (fstatat(dir.fd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        reporterror(shown_, errno);
        return -1;
      }
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hops == 40) {
      reporterror(outputname, ELOOP);
      return -1;
    }
    if (!mayfollow(dir.fd, st)) {
      reportformat("%s: a symbolic link of another user; not followed\n",
                   messagetext(shown_).c_str());
      return -1;
    }
    char buffer[PATH_MAX];
    ssize_t n = readlinkat(dir.fd, name_.c_str(), buffer, sizeof buffer);
    if (n < 0 || static_cast<size_t>(n) == sizeof buffer) {
      reporterror(shown_, n < 0 ? errno : ENAMETOOLONG);
      return -1;
    }
    std::string next(buffer, static_cast<size_t>(n));
    // A relative link is read from the directory that holds it.
    size_t slash = shown_.rfind('/');
    shown_ = next[0] != '/' && slash != std::string::npos ? shown_.substr(0, slash + 1) + next
                                                          : next;
    dir.reset(opendirectorypart(dir.fd, next, name_));
  }
  if (exists && S_ISBLK(st.st_mode)) {
    // Neither replaced (others use it) nor overwritten (it holds a file system, most likely).
    reportformat("%s: is a block device; no page is written there\n",
                 messagetext(shown_).c_str());
    return -1;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    reporterror(shown_, EISDIR);
    return -1;
  }
  mode_ = exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : (0666 & ~currentumask());
  dirfd_ = dir.fd;
  dir.fd = -1;
  if (opentemporary(outputname) != 0) return -1;
  return openstream();
}

int PageFile::checktreepage(int dirfd, const std::string& name, const std::string& shown) {
  for (const char* suffix : {"", ".bak", ".orig"}) {
    const std::string each = name + suffix;
    struct stat found;
    if (fstatat(dirfd, each.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      reporterror(shown + suffix, errno);
      return -1;
    }
    if (const char* what = notregular(found.st_mode)) {
      reportformat("%s: %s; no page is written in this directory\n",
                   messagetext(shown + suffix).c_str(), what);
      return -1;
    }
  }
  return 0;
}

int PageFile::open(int dirfd, const char* name, const char* progname, const std::string& shown) {
  progname_ = progname;
  ignorefatalsignals();
  name_ = name;
  shown_ = shown.empty() ? std::string(name) : shown;
  tempname_ = sibling(shown_, kTempName);
  dirfd_ = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (dirfd_ < 0) {
    reporterror(directoryshown(shown_), errno);
    return -1;
  }
  if (checktreepage(dirfd_, name_, shown_) != 0) return -1;
  struct stat st;
  const bool exists = fstatat(dirfd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  mode_ = exists ? (st.st_mode & 07777) : (0666 & ~currentumask());
  if (opentemporary(shown_.c_str()) != 0) return -1;
  return openstream();
}

int PageFile::opentemporary(const char* outputname) {
  auto refuse = [&](const char* why, bool removeit) {
    reportformat("%s: Could not open temp file %s!\n", messagetext(progname_).c_str(),
                 messagetext(outputname).c_str());
    reportformat("%s: %s%s\n", messagetext(tempname_).c_str(), why,
                 removeit ? "; remove it and run again" : "");
    return -1;
  };
  auto refusedirectory = [&](int error) {
    refuse(std::strerror(error), false);
    if (error == EACCES || error == EPERM || error == EROFS) {
      reportformat("%s: the output's directory cannot be written: %s\n",
                   messagetext(directoryshown(shown_)).c_str(), std::strerror(error));
    }
    return -1;
  };
  auto standback = [&]() {
    reportformat("another run is writing %s\n", messagetext(outputname).c_str());
    return -1;
  };
  // The lock on a stale file being taken over, held until our own file is locked, so that a
  // run that opened the stale file meanwhile finds it locked and stands back.
  HeldFd stale;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The file is ours from the moment open() creates it, but the handler learns of it only at
    // arm(); a signal in between would leave it behind, so signals wait until then.
    HeldSignals signalswait;
    int fd = openat(dirfd_, kTempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode_);
    if (fd >= 0) {
      HeldFd created;
      created.reset(fd);
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another run took our new file for a stale one and removes it: it is writing now.
        return errno == EWOULDBLOCK ? standback() : refuse(std::strerror(errno), false);
      }
      struct stat held, named;
      if (fstat(fd, &held) != 0 || fstatat(dirfd_, kTempName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
          !samefile(held, named)) {
        continue;
      }
      // The umask narrowed the mode at creation; the page gets exactly the output's mode, and
      // gets it before it holds a byte.
      if (fchmod(fd, mode_) != 0) {
        int error = errno;
        unlinkat(dirfd_, kTempName, 0);
        return refuse(std::strerror(error), false);
      }
      fd_ = fd;
      created.fd = -1;
      armed_ = arm(dirfd_);
      // A staging name left by a killed run is ours to clear: the lock keeps every other run
      // out of this directory. What cannot be removed (another user's, in a sticky directory)
      // stays; the backup step reports it if it is in the way.
      unlinkat(dirfd_, kStagingName, 0);
      return 0;
    }
    if (errno != EEXIST) return refusedirectory(errno);

    // Something is at the name. A file of ours taken over a moment ago was replaced by another
    // run's, which then holds the directory: its lock decides below.
    stale.reset();
    struct stat named;
    if (fstatat(dirfd_, kTempName, &named, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return refuse(std::strerror(errno), false);
    }
    if (S_ISLNK(named.st_mode)) return refuse("is a symbolic link", true);
    if (!S_ISREG(named.st_mode)) return refuse("is not a regular file", true);
    if (named.st_uid != geteuid()) return refuse("belongs to another user", true);
    int old = openat(dirfd_, kTempName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    if (fstatat(dirfd_, kTempName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !samefile(held, named)) {
      continue;
    }
    if (fstat(old, &held) != 0) return refuse(std::strerror(errno), false);
    if (held.st_nlink != 1) return refuse("has another name (a hard link)", true);
    // Left by a run that died: its name goes, and the next round creates our own file.
    if (unlinkat(dirfd_, kTempName, 0) != 0 && errno != ENOENT) {
      return refuse(std::strerror(errno), false);
    }
  }
  return refuse("keeps changing while it is being taken over", false);
}

int PageFile::openstream() {
  cookie_io_functions_t io = {nullptr, &PageFile::cookiewrite, nullptr, nullptr};
  stream_ = fopencookie(this, "w", io);
  if (stream_ == nullptr) {
    // Out of memory ends the run like any other memory failure (status 2, one message).
    if (errno == ENOMEM) {
      abandon();
      throw std::bad_alloc();
    }
    reporterror(direct_ ? shown_ : tempname_, errno);
    abandon();
    return -1;
  }
  // Without a buffer of its own the stream keeps the default (a few KB).
  block_.reset(new (std::nothrow) char[kBlockSize]);
  if (block_) setvbuf(stream_, block_.get(), _IOFBF, kBlockSize);
  return 0;
}

bool PageFile::interactive() const {
  return direct_ && fd_ >= 0 && isatty(fd_) == 1;
}

void PageFile::abandon() {
  if (fd_ < 0) return;
  if (!direct_) unlinkat(dirfd_, kTempName, 0);
  disarm(armed_);
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
  close(fd_);
  fd_ = -1;
}

int PageFile::leave() {
  if (fd_ < 0 || direct_) return 1;
  fsync(fd_);
  disarm(armed_);
  close(fd_);
  fd_ = -1;
  reportformat("%s: the new page was left in %s\n", messagetext(progname_).c_str(),
               messagetext(tempname_).c_str());
  return 1;
}

int PageFile::makebackup() {
  const std::string backup = name_ + ".bak";
  const std::string backupshown = shown_ + ".bak";
  if (unlinkat(dirfd_, kStagingName, 0) != 0 && errno != ENOENT) {
    reporterror(sibling(shown_, kStagingName), errno);
    return -1;
  }
  // linkat without AT_SYMLINK_FOLLOW: a name swapped for a link meanwhile gets only the link as
  // its backup, never a second name of what it points to.
  if (linkat(dirfd_, name_.c_str(), dirfd_, kStagingName, 0) != 0) {
    int error = errno;
    if (!nohardlinks(error) || copyfile(dirfd_, name_.c_str(), kStagingName) != 0) {
      reporterror(backupshown, nohardlinks(error) ? errno : error);
      return -1;
    }
  }
  if (renameat(dirfd_, kStagingName, dirfd_, backup.c_str()) != 0) {
    int error = errno;
    unlinkat(dirfd_, kStagingName, 0);
    reporterror(backupshown, error);
    return -1;
  }
  return 0;
}

int PageFile::finish() {
  if (fd_ < 0) return 1;
  if (stream_ == nullptr) return 0;  // finished already
  int error = 0;
  if (fflush(stream_) != 0 || ferror(stream_)) error = writeerror_ != 0 ? writeerror_ : errno;
  FILE* stream = stream_;
  stream_ = nullptr;
  if (fclose(stream) != 0 && error == 0) error = writeerror_ != 0 ? writeerror_ : errno;
  if (error == 0 && writeerror_ != 0) error = writeerror_;
  block_.reset();
  if (error == 0) return 0;
  reporterror(direct_ ? shown_ : tempname_, error);
  if (direct_) {
    close(fd_);
    fd_ = -1;
  } else {
    abandon();
  }
  return 1;
}

int PageFile::syncdata() const {
  // A device or FIFO has nothing to make durable, and fsync() fails on many of them.
  if (fd_ < 0 || direct_) return 0;
  return fsync(fd_) == 0 ? 0 : errno;
}

int PageFile::place(bool consent, int syncerror) {
  if (fd_ < 0) return 1;
  if (direct_) {
    close(fd_);
    fd_ = -1;
    return 0;
  }
  if (syncerror != 0) {
    reporterror(tempname_, syncerror);
    abandon();
    return 1;
  }

  // The lock stays held (fd_ open) until the page is in place. Once the page has the output's
  // name, the temporary name may belong to another run's new file, so the handler must not run
  // between the rename and disarm().
  int error = 0;
  bool kept = true;
  {
    HeldSignals signalswait;
    if (consent) {
      struct stat old;
      bool exists = fstatat(dirfd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
      // Without its backup the old page is not replaced: the backup is promised.
      if (backup_ && exists && S_ISREG(old.st_mode) && makebackup() != 0) {
        kept = false;
      } else if (renameat(dirfd_, kTempName, dirfd_, name_.c_str()) != 0) {
        error = errno;
      }
    } else if (renamenoreplace(dirfd_, kTempName, name_.c_str()) != 0) {
      error = errno;
    }
    disarm(armed_);
  }
  close(fd_);
  fd_ = -1;
  if (error != 0 || !kept) {
    if (error != 0) reporterror(shown_, error);
    reportformat("%s: the new page was left in %s\n", messagetext(progname_).c_str(),
                 messagetext(tempname_).c_str());
    return 1;
  }
  return 0;
}

int PageFile::commit(bool consent) {
  if (finish() != 0) return 1;
  if (place(consent, syncdata()) != 0) return 1;
  if (direct_) return 0;
  // The rename is durable only once the directory itself reaches the disk.
  fsync(dirfd_);
  return 0;
}

}  // namespace brindlemap
