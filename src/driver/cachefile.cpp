// The run's read cache file: its fingerprint, the one line about a file not used, the writing.
#include "driver/cachefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "driver/pagefile.h"
#include "driver/unchanged.h"
#include "text/identity.h"
#include "text/report.h"

namespace brindlemap {

uint64_t cachefingerprint(const Settings& settings) {
  // The layout and the formats decide what the outputs need of a document, so a reader that
  // keeps less for some of them never hands its entries to the others.
  std::string shape(kProgramName);
  shape.append(" ").append(kVersionNumber).append(" cache");
  shape.append(settings.modern ? " modern" : " classic");
  shape.append(settings.usetemplate ? " template" : "");
  shape.append(" format ").append(std::to_string(static_cast<int>(settings.format)));
  for (OutputFormat format : settings.formats) {
    shape.append(",").append(std::to_string(static_cast<int>(format)));
  }
  // Which names are documents, which outputs are left out of the listings.
  shape.append(settings.ignoreold ? " ignoring " : " listing ").append(settings.ignorename.text);
  shape.append(" page ").append(settings.outputname.text);
  return cachedigest(shape);
}

namespace {

// Whether the run's outputs show what a document's body says: the modern page (and its search),
// every listing; the classic page and a template show the head's texts alone.
bool showsbodies(const Settings& settings) {
  if (settings.format != OutputFormat::kHtml) return true;
  for (OutputFormat format : settings.formats) {
    if (format != OutputFormat::kHtml) return true;
  }
  return settings.modern != 0 && settings.usetemplate == 0;
}

}  // namespace

RunCache::RunCache(const Settings& settings, int topfd)
    : next_(cachefingerprint(settings), cachetick(), showsbodies(settings)),
      enabled_(settings.nocache == 0),
      fingerprint_(cachefingerprint(settings)),
      bodies_(showsbodies(settings)) {
  if (!enabled_) return;
  std::string why;
  try {
    found_ = old_.load(topfd, kCacheName, cachefingerprint(settings), why);
  } catch (const std::bad_alloc&) {
    // Not the file's fault: it is not used, and the run goes on without a word, as it would
    // have without a cache.
    old_ = ReadCache();
    why.clear();
  }
  // Another version's or other options' file is expected after a change, and said nothing of;
  // anything else found at the name is.
  if (!found_ && !why.empty() && why != "another version" && why != "made with other options") {
    reportprogram(kCacheName, ": ", why, ": not used; every document is read\n");
  }
}

void RunCache::keep(const std::string& dir, const FileList& list, size_t opened) {
  opened_ += opened;
  if (!enabled_) return;
  // The cache only saves work: memory it cannot get ends the cache, never the run (the file
  // found stays as it is, still true of every document whose status it records).
  try {
    next_.put(dir, list);
  } catch (const std::bad_alloc&) {
    drop();
  }
}

void RunCache::carry(const std::string& dir) {
  if (!enabled_ || !found_) return;
  try {
    next_.carry(old_, dir);
  } catch (const std::bad_alloc&) {
    drop();
  }
}

void RunCache::nextpass() {
  if (!enabled_) return;
  if (!written_ && passchanged()) unsaved_ = true;
  written_ = false;
  passdirs_ = next_.directories();
  opened_ = 0;
  // The tick first: a document changed from here on is read again.
  ReadCache fresh(fingerprint_, cachetick(), bodies_);
  old_ = std::move(next_);
  next_ = std::move(fresh);
  found_ = true;
}

void RunCache::drop() {
  enabled_ = false;
  next_ = ReadCache();
  old_ = ReadCache();
  found_ = false;
}

int RunCache::write(int topfd) {
  if (!enabled_) return 0;
  // Nothing read anew: every entry is one the old file held, trusted under its tick, so the
  // file keeps that tick and, when nothing was added or removed, its very bytes.
  if (found_ && opened_ == 0) next_.settick(old_.tick());
  std::string bytes;
  try {
    bytes = next_.bytes();
  } catch (const std::bad_alloc&) {
    drop();
    return 0;
  }
  if (sameasfile(topfd, kCacheName, bytes)) {
    unsaved_ = false;
    written_ = true;
    return 0;
  }
  // Whatever else holds the name (a link, a FIFO, a directory, another user's file) was refused
  // when read and is left alone: the run goes on without a cache.
  struct stat there;
  if (fstatat(topfd, kCacheName, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      (!S_ISREG(there.st_mode) || there.st_uid != geteuid())) {
    return 0;
  }
  // The page file holds a handle of the directory: the current one's, when that is the top.
  const int dirfd = topfd == AT_FDCWD ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : topfd;
  if (dirfd < 0) return 0;  // the outputs went in; the next run reads every document again
  // The cache has a temporary name of its own, so that it never waits on a page of another run
  // in the same directory, and its own lock (the directory's): while one run writes it, a
  // second leaves it to the first.
  const int lockfd = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (lockfd < 0 || flock(lockfd, LOCK_EX | LOCK_NB) != 0) {
    if (lockfd >= 0) close(lockfd);
    if (dirfd != topfd) close(dirfd);
    return 0;
  }
  int status = 1;
  {
    auto page = std::make_unique<PageFile>();
    Status done = page->open(dirfd, kCacheName, "", kCacheTempName);
    if (done.ok()) {
      page->withoutbackup();
      std::fwrite(bytes.data(), 1, bytes.size(), page->stream());
      bytes = std::string();
      done = page->commit(true);
    }
    if (done.ok()) {
      status = 0;
      unsaved_ = false;
      written_ = true;
    } else {
      reportline(done.message);
    }
  }
  close(lockfd);
  if (dirfd != topfd) close(dirfd);
  return status;
}

}  // namespace brindlemap
