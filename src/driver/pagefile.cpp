// PageFile: the temporary file written through a stream, made durable and put in place.
#include "driver/pagefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "driver/backup.h"
#include "driver/cleanup.h"
#include "driver/linkchain.h"
#include "driver/tempnames.h"
#include "driver/templock.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

std::string errorline(const std::string& name, int error) {
  return messagepath(name) + ": " + std::strerror(error) + "\n";
}

// The line that names the output a failed write or sync leaves as it was.
std::string notwritten(const std::string& shown) {
  return messagepath(shown) + ": not replaced: its new content could not be written\n";
}

void reporterror(const std::string& name, int error) {
  reportline(errorline(name, error));
}

mode_t currentumask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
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

const Status kReported = Status::failure(Failure::kOutput, "");

}  // namespace

std::string PageFile::tempname(const char* outputname) {
  return sibling(outputname, kTempName);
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

Status PageFile::open(const char* outputname, const std::string& templeaf) {
  ignorefatalsignals();
  templeaf_ = templeaf;
  // The link at the output name itself, also when what it leads to is written into directly.
  Status link = checkoutputlink(outputname);
  if (!link.ok()) return link;

  // Devices and FIFOs are looked at through any links, /proc's included (/dev/stderr names a
  // pipe through one), and written into directly: replacing one with a regular file would break
  // whatever else uses it.
  struct stat st;
  if (stat(outputname, &st) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    shown_ = outputname;
    int fd = ::open(outputname, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      reporterror(shown_, errno);
      return kReported;
    }
    // What was looked at may have been swapped for a file since; that one is not written into.
    if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
      close(fd);
      reportformat("%s: changed while it was opened; nothing written\n",
                   messagepath(outputname).c_str());
      return kReported;
    }
    fd_ = fd;
    direct_ = true;
    return openstream();
  }
  return openin(outputname);
}

// The file a regular output replaces is the end of the chain of links at outputname.
Status PageFile::openin(const char* outputname) {
  ChainEnd end;
  Status followed = followchain(outputname, templeaf_, end);
  if (!followed.ok()) return followed;
  dirfd_ = end.dirfd;
  name_ = end.name;
  shown_ = end.shown;
  tempname_ = sibling(shown_, templeaf_.c_str());
  if (end.exists && S_ISBLK(end.st.st_mode)) {
    // Neither replaced (others use it) nor overwritten (it holds a file system, most likely).
    reportformat("%s: is a block device; no page is written there\n",
                 messagepath(shown_).c_str());
    return kReported;
  }
  if (end.exists && S_ISDIR(end.st.st_mode)) {
    reporterror(shown_, EISDIR);
    return kReported;
  }
  mode_ = end.exists && S_ISREG(end.st.st_mode) ? (end.st.st_mode & 07777)
                                                : (0666 & ~currentumask());
  Status locked = lock(outputname);
  // The last of several outputs (or a single one) clears what a killed run of several left.
  if (locked.ok() && templeaf_ == kTempName) removestaletemporaries(dirfd_);
  return locked;
}

Status PageFile::lock(const char* outputname) {
  Status locked = locktemporary(dirfd_, mode_,
                                {outputname, tempname_, directoryshown(shown_), templeaf_},
                                fd_, armed_);
  if (!locked.ok()) return locked;
  return openstream();
}

namespace {

// The first of a tree page's names (the name, .bak, .orig) that is there and not a regular
// file: its suffix and what it is, or null and the error when it could not be looked at.
// Returns false when each is absent or a regular file.
bool treepagefault(int dirfd, const std::string& name, const char*& suffix, const char*& what,
                   int& error) {
  for (const char* each : {"", ".bak", ".orig"}) {
    struct stat found;
    suffix = each;
    what = nullptr;
    if (fstatat(dirfd, (name + each).c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      error = errno;
      return true;
    }
    what = notregular(found.st_mode);
    if (what != nullptr) return true;
  }
  return false;
}

}  // namespace

Status PageFile::checktreepage(int dirfd, const std::string& name, const std::string& shown) {
  const char* suffix = "";
  const char* what = nullptr;
  int error = 0;
  if (!treepagefault(dirfd, name, suffix, what, error)) return Status{};
  if (what == nullptr) {
    reporterror(shown + suffix, error);
  } else {
    reportformat("%s: %s; no page is written in this directory\n",
                 messagepath(shown + suffix).c_str(), what);
  }
  return kReported;
}

bool PageFile::plaintreepage(int dirfd, const std::string& name) {
  const char* suffix = "";
  const char* what = nullptr;
  int error = 0;
  return !treepagefault(dirfd, name, suffix, what, error);
}

Status PageFile::open(int dirfd, const char* name, const std::string& shown,
                      const std::string& templeaf) {
  ignorefatalsignals();
  templeaf_ = templeaf;
  name_ = name;
  shown_ = shown.empty() ? std::string(name) : shown;
  tempname_ = sibling(shown_, templeaf_.c_str());
  dirfd_ = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (dirfd_ < 0) {
    reporterror(directoryshown(shown_), errno);
    return kReported;
  }
  Status plain = checktreepage(dirfd_, name_, shown_);
  if (!plain.ok()) return plain;
  struct stat st;
  const bool exists = fstatat(dirfd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  mode_ = exists ? (st.st_mode & 07777) : (0666 & ~currentumask());
  return lock(shown_.c_str());
}

Status PageFile::openstream() {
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
    return kReported;
  }
  // Without a buffer of its own the stream keeps the default (a few KB).
  block_.reset(new (std::nothrow) char[kBlockSize]);
  if (block_) setvbuf(stream_, block_.get(), _IOFBF, kBlockSize);
  return Status{};
}

bool PageFile::interactive() const {
  return direct_ && fd_ >= 0 && isatty(fd_) == 1;
}

void PageFile::abandon() {
  if (fd_ < 0) return;
  if (!direct_) unlinkat(dirfd_, templeaf_.c_str(), 0);
  disarmcleanup(armed_);
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
  close(fd_);
  fd_ = -1;
}

void PageFile::leave() {
  if (fd_ < 0 || direct_) return;
  // The page stays for the user to take: one that may not be on disk is said to be so.
  if (fsync(fd_) != 0) reporterror(tempname_, errno);
  disarmcleanup(armed_);
  close(fd_);
  fd_ = -1;
  reportformat("%s: the new page was left in %s\n", messagetext(reportname()).c_str(),
               messagepath(tempname_).c_str());
}

Status PageFile::finish() {
  if (fd_ < 0) return kReported;
  if (stream_ == nullptr) return Status{};  // finished already
  int error = 0;
  if (fflush(stream_) != 0 || ferror(stream_)) error = writeerror_ != 0 ? writeerror_ : errno;
  FILE* stream = stream_;
  stream_ = nullptr;
  if (fclose(stream) != 0 && error == 0) error = writeerror_ != 0 ? writeerror_ : errno;
  if (error == 0 && writeerror_ != 0) error = writeerror_;
  block_.reset();
  if (error == 0) return Status{};
  reporterror(direct_ ? shown_ : tempname_, error);
  if (!direct_) reportline(notwritten(shown_));
  if (direct_) {
    close(fd_);
    fd_ = -1;
  } else {
    abandon();
  }
  return kReported;
}

Status PageFile::syncdata() const {
  // A device or FIFO has nothing to make durable, and fsync() fails on many of them.
  if (fd_ < 0 || direct_) return Status{};
  if (fsync(fd_) == 0) return Status{};
  return Status::failure(Failure::kOutput, errorline(tempname_, errno) + notwritten(shown_));
}

Status PageFile::place(bool consent) {
  if (fd_ < 0) return kReported;
  if (direct_) {
    close(fd_);
    fd_ = -1;
    return Status{};
  }

  // The lock stays held (fd_ open) until the page is in place. Once the page has the output's
  // name, the temporary name may belong to another run's new file, so the handler must not run
  // between the rename and disarmcleanup().
  int error = 0;
  bool kept = true;
  {
    HeldSignals signalswait;
    if (consent) {
      struct stat old;
      bool exists = fstatat(dirfd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
      // Without its backup the old page is not replaced: the backup is promised.
      if (exists && S_ISREG(old.st_mode) && backup_ && !makebackup(dirfd_, name_, shown_).ok()) {
        kept = false;
      } else if (renameat(dirfd_, templeaf_.c_str(), dirfd_, name_.c_str()) != 0) {
        error = errno;
      }
    } else if (renamenoreplace(dirfd_, templeaf_.c_str(), name_.c_str()) != 0) {
      error = errno;
    }
    disarmcleanup(armed_);
  }
  close(fd_);
  fd_ = -1;
  if (error != 0 || !kept) {
    if (error != 0) reporterror(shown_, error);
    reportformat("%s: the new page was left in %s\n", messagetext(reportname()).c_str(),
                 messagepath(tempname_).c_str());
    return kReported;
  }
  return Status{};
}

Status PageFile::commit(bool consent) {
  Status finished = finish();
  if (!finished.ok()) return finished;
  Status synced = syncdata();
  if (!synced.ok()) {
    reportline(synced.message);
    abandon();
    return kReported;
  }
  Status placed = place(consent);
  if (!placed.ok() || direct_) return placed;
  // The rename is durable only once the directory itself reaches the disk.
  return syncplaced(dirfd_, {shown_});
}

Status syncplaced(int dirfd, const std::vector<std::string>& shown) {
  if (fsync(dirfd) == 0) return Status{};
  return unsynced(shown, errno);
}

Status unsynced(const std::vector<std::string>& shown, int error) {
  reporterror(directoryshown(shown.empty() ? std::string() : shown.front()), error);
  for (const std::string& page : shown) {
    reportformat("%s: in place, but not known to be on disk\n", messagepath(page).c_str());
  }
  return kReported;
}

}  // namespace brindlemap
