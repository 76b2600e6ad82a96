// Directory listing: a directory's document names read from its handle in large blocks; the
// FileList operations that list and load a directory.
#include "collect/dirscan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/namepattern.h"
#include "collect/reader.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// The listing's read size: whole directories of ordinary size in one system call.
constexpr size_t kListingBlock = size_t{1} << 20;

// Lists into names; returns 0 or the errno that ended the listing.
int listnames(int dirfd, const NamePatterns& patterns, std::vector<std::string>& names) {
  // A handle of its own, so that the caller's keeps its offset.
  int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  size_t blocksize = kListingBlock;
  std::unique_ptr<char[]> block(new (std::nothrow) char[blocksize]);
  char small[32768];
  char* buffer = block ? block.get() : small;
  if (!block) blocksize = sizeof small;
  int error = 0;
  for (;;) {
    ssize_t got = getdents64(fd, buffer, blocksize);
    if (got < 0 && errno == EINTR) continue;
    // A directory removed while open reads as ENOENT: the end of its listing, as readdir has it.
    if (got < 0 && errno != ENOENT) error = errno;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* found = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += found->d_reclen;
      if (patterns.matches(found->d_name)) names.emplace_back(found->d_name);
    }
  }
  close(fd);
  return error;
}

// Opens directory for listing and reading. Returns the handle, or -1 with errno set.
int opendirectory(const char* directory) {
  return open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::string listingmessage(const NamePatterns& patterns, int error) {
  return messagetext(patterns.label()) + ": " + std::strerror(error) + "\n";
}

Status listdocuments(int dirfd, const NamePatterns& patterns, std::vector<std::string>& names) {
  std::vector<std::string> found;
  const int error = listnames(dirfd, patterns, found);
  if (error == ENOMEM) throw std::bad_alloc();
  if (error != 0) return Status::failure(Failure::kListing, listingmessage(patterns, error));
  // std::string compares as unsigned bytes, which is strcmp's order for names (no NUL inside).
  std::sort(found.begin(), found.end());
  if (names.empty()) {
    names = std::move(found);
  } else {
    names.insert(names.end(), found.begin(), found.end());
  }
  return Status{};
}

namespace {

// Opens directory and lists its document names into names, reporting a listing that finds
// none. Returns the open handle in dirfd (the caller closes it; -1 on failure).
Status opendocuments(const char* directory, const NamePatterns& patterns, int& dirfd,
                     std::vector<std::string>& names) {
  dirfd = opendirectory(directory);
  if (dirfd < 0) {
    const int error = errno;
    if (error == ENOMEM) throw std::bad_alloc();
    return Status::failure(Failure::kListing, listingmessage(patterns, error));
  }
  Status listed = listdocuments(dirfd, patterns, names);
  if (listed.ok() && names.empty()) reportline(listingmessage(patterns, ENOENT));
  return listed;
}

}  // namespace

Status FileList::scan(const char* directory, const NamePatterns& patterns) {
  int dirfd = -1;
  std::vector<std::string> names;
  Status listed = opendocuments(directory, patterns, dirfd, names);
  if (dirfd >= 0) close(dirfd);
  if (listed.ok()) addnames(names);
  return listed;
}

Status FileList::load(const char* directory, bool verbose, const NamePatterns& patterns,
                      int jobs, const ReadCache* cache, size_t* opened, bool bodies) {
  if (opened != nullptr) *opened = 0;
  int dirfd = -1;
  std::vector<std::string> names;
  Status status = opendocuments(directory, patterns, dirfd, names);
  if (status.ok() && !names.empty()) {
    // Names in the current directory are reported as listed; others by their path; both as
    // seen from where the program started (after -C, with its directory before them).
    std::string prefix = std::strcmp(directory, ".") == 0 ? "" : std::string(directory) + "/";
    const std::string shown = fromstartpath(prefix.empty() ? "." : prefix);
    if (shown != ".") prefix = shown;
    ReadOptions options;
    options.jobs = jobs;
    options.prefix = prefix.c_str();
    options.cache = cache;
    options.opened = opened;
    options.bodies = bodies;
    status = readinto(*this, dirfd, names, options, verbose);
  }
  if (dirfd >= 0) close(dirfd);
  return status;
}

void FileList::addnames(const std::vector<std::string>& names) {
  entries_.reserve(entries_.size() + names.size());
  for (const std::string& name : names) add().filename.assign(name.c_str());
}

}  // namespace brindlemap
