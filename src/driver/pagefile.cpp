// PageFile: the locked temporary file, durable writes and the replacement of the output file.
#include "driver/pagefile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brindlemap {

namespace {

// The temporary file to remove if the process ends before the page is in place. A plain buffer
// and a flag, because the signal handler may read nothing else.
char pendingpath[PATH_MAX];
volatile sig_atomic_t pending = 0;

void removepending() {
  if (pending) {
    pending = 0;
    unlink(pendingpath);
  }
}

void onsignal(int sig) {
  removepending();
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void arm(const std::string& path) {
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
  if (path.size() >= sizeof pendingpath) return;
  std::memcpy(pendingpath, path.c_str(), path.size() + 1);
  pending = 1;
}

void disarm() {
  pending = 0;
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
  std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(error));
}

std::string directoryof(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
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

}  // namespace

std::string PageFile::tempname(const char* outputname) {
  std::string out(outputname);
  size_t slash = out.rfind('/');
  return slash == std::string::npos ? std::string(".~tmpfile~")
                                    : out.substr(0, slash + 1) + ".~tmpfile~";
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
  outputname_ = outputname;
  tempname_ = tempname(outputname);
  progname_ = progname;
  // A file-size limit must show as a failed write that we can clean up after, not kill us. So
  // must a console that went away: with standard error on a pipe whose reader has gone (a pager
  // that was quit), the spinner's next write would end the run halfway through the page.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  auto cannotopen = [&]() {
    std::fprintf(stderr, "%s: Could not open temp file %s!\n", progname, outputname);
    return -1;
  };
  // Another run may rename or remove the file between our open and our lock; then the name no
  // longer refers to what we hold, and we start again with whatever is there now.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The file may be ours from the moment open() creates it, but the handler learns of it only
    // at arm(); a signal in between would leave it behind, so signals wait until then.
    HeldSignals signalswait;
    // No O_TRUNC: the file may be another run's page until we hold the lock. O_NONBLOCK keeps a
    // FIFO at that name from blocking the open.
    int fd =
        ::open(tempname_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return cannotopen();
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return cannotopen();
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) {
        std::fprintf(stderr, "another run is writing %s\n", outputname);
        return -1;
      }
      return cannotopen();
    }
    struct stat named;
    if (lstat(tempname_.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
      close(fd);
      continue;
    }
    // We hold the file now: whatever it held was left by a run that died.
    if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
      report(tempname_, errno);
      unlink(tempname_.c_str());
      close(fd);
      return -1;
    }
    fd_ = fd;
    arm(tempname_);
    cookie_io_functions_t io = {nullptr, &PageFile::cookiewrite, nullptr, nullptr};
    stream_ = fopencookie(this, "w", io);
    if (stream_ == nullptr) {
      report(tempname_, errno);
      abandon();
      return -1;
    }
    return 0;
  }
  return cannotopen();
}

void PageFile::abandon() {
  if (fd_ < 0) return;
  unlink(tempname_.c_str());
  disarm();
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
  close(fd_);
  fd_ = -1;
}

int PageFile::commit(bool consent) {
  if (fd_ < 0) return 1;
  // The new page keeps the permission bits of the output it replaces.
  struct stat old;
  bool exists = lstat(outputname_.c_str(), &old) == 0;
  mode_t mode = exists && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : (0666 & ~currentumask());

  int error = 0;
  if (fflush(stream_) != 0 || ferror(stream_)) error = writeerror_ != 0 ? writeerror_ : errno;
  if (error == 0 && fchmod(fd_, mode) != 0) error = errno;
  if (error == 0 && fsync(fd_) != 0) error = errno;
  FILE* stream = stream_;
  stream_ = nullptr;
  if (fclose(stream) != 0 && error == 0) error = writeerror_ != 0 ? writeerror_ : errno;
  if (error == 0 && writeerror_ != 0) error = writeerror_;
  if (error != 0) {
    report(tempname_, error);
    abandon();
    return 1;
  }

  // The lock stays held (fd_ open) until the page is in place. Once the page has the output's
  // name, the temporary name may belong to another run's new file, so the handler must not run
  // between the rename and disarm().
  {
    HeldSignals signalswait;
    if (consent) {
      exists = lstat(outputname_.c_str(), &old) == 0;
      if (exists && S_ISREG(old.st_mode)) {
        // The backup is made as a second name of the old output, so the output name never
        // stands empty: readers see the old page until the rename below shows them the new one.
        std::string backup = outputname_ + ".bak";
        if (unlink(backup.c_str()) != 0 && errno != ENOENT) {
          report(backup, errno);
        } else if (link(outputname_.c_str(), backup.c_str()) != 0) {
          report(backup, errno);
        }
      }
      if (rename(tempname_.c_str(), outputname_.c_str()) != 0) error = errno;
    } else if (renamenoreplace(tempname_.c_str(), outputname_.c_str()) != 0) {
      error = errno;
    }
    disarm();
  }
  if (error != 0) {
    report(outputname_, error);
    std::fprintf(stderr, "%s: the new page was left in %s\n", progname_.c_str(), tempname_.c_str());
    close(fd_);
    fd_ = -1;
    return 1;
  }
  // The rename is durable only once the directory itself reaches the disk.
  int dir = ::open(directoryof(outputname_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  close(fd_);
  fd_ = -1;
  return 0;
}

}  // namespace brindlemap
