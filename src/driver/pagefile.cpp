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

namespace brindlemap {

namespace {

// The temporary files to remove if the process ends before their pages are in place: one slot
// per page file open at once (a tree run keeps a batch of them). Each slot points at the
// page file's own copy of the name, which does not change while the slot holds it; the handler
// may read nothing but these.
std::atomic<const char*> pending[PageFile::kMaxOpen];

void removepending() {
  for (std::atomic<const char*>& slot : pending) {
    if (const char* path = slot.exchange(nullptr)) unlink(path);
  }
}

void onsignal(int sig) {
  removepending();
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Records path (kept alive by the caller until disarm) for the handler; returns its slot, or -1
// when every slot is taken, and then the file is not removed on a signal.
int arm(const std::string& path) {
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
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
  }
  for (int slot = 0; slot < int(PageFile::kMaxOpen); ++slot) {
    const char* empty = nullptr;
    if (pending[slot].compare_exchange_strong(empty, path.c_str())) return slot;
  }
  return -1;
}

void disarm(int& slot) {
  if (slot >= 0) pending[slot] = nullptr;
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

void report(const std::string& name, int error) {
  std::fprintf(stderr, "%s: %s\n", messagetext(name).c_str(), std::strerror(error));
}

// The name `leaf` would have in the directory of path.
std::string sibling(const std::string& path, const char* leaf) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(leaf) : path.substr(0, slash + 1) + leaf;
}

std::string directoryof(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

bool samefile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A rename that fails when the new name exists. Without kernel support for that, a hard link
// gives the same guarantee.
int renamenoreplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(from, to) != 0) return -1;
  unlink(from);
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

// Copies the regular file from to the new name to, with from's mode, durably. Returns 0, or -1
// with errno set and nothing left at to.
int copyfile(const char* from, const char* to) {
  int in = open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat st;
  if (fstat(in, &st) != 0) {
    int error = errno;
    close(in);
    errno = error;
    return -1;
  }
  int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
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
    unlink(to);
    errno = error;
    return -1;
  }
  return 0;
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
  return sibling(outputname, ".~tmpfile~");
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

int PageFile::open(const char* outputname, const char* progname) {
  progname_ = progname;
  // A file-size limit must show as a failed write that we can clean up after, not kill us. So
  // must a console that went away: with standard error on a pipe whose reader has gone (a pager
  // that was quit), the spinner's next write would end the run halfway through the page.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  // Devices and FIFOs are looked at through any links, /proc's included (/dev/stderr names a
  // pipe through one), and written into directly: replacing one with a regular file would break
  // whatever else uses it.
  struct stat st;
  if (stat(outputname, &st) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    outputname_ = outputname;
    int fd = ::open(outputname, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      report(outputname_, errno);
      return -1;
    }
    // What was looked at may have been swapped for a file since; that one is not written into.
    if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
      close(fd);
      std::fprintf(stderr, "%s: changed while it was opened; nothing written\n",
                   messagetext(outputname).c_str());
      return -1;
    }
    fd_ = fd;
    direct_ = true;
    return openstream();
  }

  if (!resolveoutput(outputname, outputname_)) {
    report(outputname, errno);
    return -1;
  }
  tempname_ = tempname(outputname_.c_str());
  bool exists = lstat(outputname_.c_str(), &st) == 0;
  if (exists && S_ISBLK(st.st_mode)) {
    // Neither replaced (others use it) nor overwritten (it holds a file system, most likely).
    std::fprintf(stderr, "%s: is a block device; no page is written there\n",
                 messagetext(outputname_).c_str());
    return -1;
  }
  mode_ = exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : (0666 & ~currentumask());
  if (opentemporary(outputname) != 0) return -1;
  return openstream();
}

int PageFile::opentemporary(const char* outputname) {
  const char* temp = tempname_.c_str();
  auto refuse = [&](const char* why, bool removeit) {
    std::fprintf(stderr, "%s: Could not open temp file %s!\n", messagetext(progname_).c_str(),
                 messagetext(outputname).c_str());
    std::fprintf(stderr, "%s: %s%s\n", messagetext(temp).c_str(), why,
                 removeit ? "; remove it and run again" : "");
    return -1;
  };
  auto standback = [&]() {
    std::fprintf(stderr, "another run is writing %s\n", messagetext(outputname).c_str());
    return -1;
  };
  // The lock on a stale file being taken over, held until our own file is locked, so that a
  // run that opened the stale file meanwhile finds it locked and stands back.
  HeldFd stale;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The file is ours from the moment open() creates it, but the handler learns of it only at
    // arm(); a signal in between would leave it behind, so signals wait until then.
    HeldSignals signalswait;
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
    if (fd >= 0) {
      HeldFd created;
      created.reset(fd);
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another run took our new file for a stale one and removes it: it is writing now.
        return errno == EWOULDBLOCK ? standback() : refuse(std::strerror(errno), false);
      }
      struct stat held, named;
      if (fstat(fd, &held) != 0 || lstat(temp, &named) != 0 || !samefile(held, named)) continue;
      // The umask narrowed the mode at creation; the page gets exactly the output's mode, and
      // gets it before it holds a byte.
      if (fchmod(fd, mode_) != 0) {
        int error = errno;
        unlink(temp);
        return refuse(std::strerror(error), false);
      }
      fd_ = fd;
      created.fd = -1;
      armed_ = arm(tempname_);
      return 0;
    }
    if (errno != EEXIST) return refuse(std::strerror(errno), false);

    // Something is at the name. A file of ours taken over a moment ago was replaced by another
    // run's, which then holds the directory: its lock decides below.
    stale.reset();
    struct stat named;
    if (lstat(temp, &named) != 0) {
      if (errno == ENOENT) continue;
      return refuse(std::strerror(errno), false);
    }
    if (S_ISLNK(named.st_mode)) return refuse("is a symbolic link", true);
    if (!S_ISREG(named.st_mode)) return refuse("is not a regular file", true);
    if (named.st_uid != geteuid()) return refuse("belongs to another user", true);
    int old = ::open(temp, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    if (lstat(temp, &named) != 0 || !samefile(held, named)) continue;
    if (fstat(old, &held) != 0) return refuse(std::strerror(errno), false);
    if (held.st_nlink != 1) return refuse("has another name (a hard link)", true);
    // Left by a run that died: its name goes, and the next round creates our own file.
    if (unlink(temp) != 0 && errno != ENOENT) return refuse(std::strerror(errno), false);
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
    report(direct_ ? outputname_ : tempname_, errno);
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
  if (!direct_) unlink(tempname_.c_str());
  disarm(armed_);
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
  close(fd_);
  fd_ = -1;
}

int PageFile::makebackup() {
  std::string backup = outputname_ + ".bak";
  std::string staging = sibling(outputname_, ".~tmpbak~");
  // A staging name left by a run that died is ours to clear: the lock on the temporary file
  // keeps every other run out of this directory.
  if (unlink(staging.c_str()) != 0 && errno != ENOENT) {
    report(staging, errno);
    return -1;
  }
  if (link(outputname_.c_str(), staging.c_str()) != 0) {
    int error = errno;
    if (!nohardlinks(error) || copyfile(outputname_.c_str(), staging.c_str()) != 0) {
      report(backup, nohardlinks(error) ? errno : error);
      return -1;
    }
  }
  if (rename(staging.c_str(), backup.c_str()) != 0) {
    int error = errno;
    unlink(staging.c_str());
    report(backup, error);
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
  report(direct_ ? outputname_ : tempname_, error);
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
    report(tempname_, syncerror);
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
      bool exists = lstat(outputname_.c_str(), &old) == 0;
      // Without its backup the old page is not replaced: the backup is promised.
      if (exists && S_ISREG(old.st_mode) && makebackup() != 0) {
        kept = false;
      } else if (rename(tempname_.c_str(), outputname_.c_str()) != 0) {
        error = errno;
      }
    } else if (renamenoreplace(tempname_.c_str(), outputname_.c_str()) != 0) {
      error = errno;
    }
    disarm(armed_);
  }
  close(fd_);
  fd_ = -1;
  if (error != 0 || !kept) {
    if (error != 0) report(outputname_, error);
    std::fprintf(stderr, "%s: the new page was left in %s\n", messagetext(progname_).c_str(),
                 messagetext(tempname_).c_str());
    return 1;
  }
  return 0;
}

std::string PageFile::directory() const {
  return directoryof(outputname_);
}

int PageFile::commit(bool consent) {
  if (finish() != 0) return 1;
  if (place(consent, syncdata()) != 0) return 1;
  if (direct_) return 0;
  // The rename is durable only once the directory itself reaches the disk.
  int dir = ::open(directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

}  // namespace brindlemap
