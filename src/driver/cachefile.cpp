// The run's read cache file: its fingerprint, the one line about a file not used, the writing.
#include "driver/cachefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "driver/dirrun.h"
#include "driver/pagefile.h"
#include "collect/treewalk.h"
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
  // What a directory's listing, as the walk recalls it, holds: the names the patterns take, the
  // subdirectories down to the depth.
  shape.append(" depth ").append(std::to_string(settings.depth));
  for (const auto* list : {&settings.patterns.include, &settings.patterns.exclude,
                           &settings.patterns.own}) {
    shape.append(" [");
    for (const std::string& pattern : *list) shape.append(std::to_string(pattern.size())).append(":").append(pattern);
    shape.append("]");
  }
  return cachedigest(shape);
}

RunCache::RunCache(const Settings& settings, int topfd, bool inmemory)
    : writer_(cachefingerprint(settings), showsbodies(settings)),
      memory_(inmemory),
      fingerprint_(cachefingerprint(settings)),
      bodies_(showsbodies(settings)),
      enabled_(settings.nocache == 0),
      tick_(cachetick()) {
  next_ = ReadCache(fingerprint_, tick_, bodies_);
  if (!enabled_) return;
  topfd_ = topfd;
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
  if (!found_) changed_ = true;
}

RunCache::~RunCache() {
  page_.reset();  // a cache not put in place goes with its temporary file
  if (lockfd_ >= 0) close(lockfd_);
  if (dirfd_ >= 0) close(dirfd_);
}

const CacheFolder* RunCache::folder(const std::string& dir) const {
  return found_ ? old_.folder(dir) : nullptr;
}

void RunCache::checkdamage(const std::string& dir) {
  if (!found_ || !old_.damaged(dir)) return;
  // What the file says of the folders still to come is not trusted either.
  if (!said_) reportprogram(kCacheName, ": damaged: not used; every document is read\n");
  said_ = true;
  found_ = false;
  changed_ = true;
}

WalkRecall RunCache::recall() const {
  return [this](const struct stat& st, bool descend, std::vector<std::string>& names,
                std::vector<std::string>& subnames) {
    return found_ && old_.recall(st, descend, names, subnames);
  };
}

std::vector<std::string> cachefolders(const std::vector<TreeDir>& dirs) {
  std::vector<std::string> names(dirs.size());
  // Each folder comes after its parent in the walk.
  for (size_t i = 1; i < dirs.size(); ++i) names[i] = cachefoldername(names[dirs[i].parent], dirs[i].name);
  return names;
}

void RunCache::listings(const std::vector<TreeDir>& dirs, const std::vector<std::string>& folders,
                        int maxdepth, struct timespec walktick,
                        const std::vector<std::string>* only) {
  if (!enabled_) return;
  try {
    for (size_t i = 0; i < dirs.size(); ++i) {
      const TreeDir& dir = dirs[i];
      if (!dir.listed) continue;
      const std::string& path = folders[i];
      // A watch's pass listed only these again: the others' listings are as recorded.
      if (only != nullptr && listings_.count(path) != 0 &&
          !std::binary_search(only->begin(), only->end(),
                              i == 0 ? std::string() : treepath(dirs, i))) {
        continue;
      }
      Listing listing;
      listing.dir.device = static_cast<uint64_t>(dir.device);
      listing.dir.inode = static_cast<uint64_t>(dir.inode);
      listing.dir.size = dir.size;
      listing.dir.mtime = dir.mtime;
      listing.dir.ctime = dir.ctime;
      listing.tick = walktick;
      const CacheFolder* old = folder(path);
      // A listing taken over keeps the tick it was trusted under, and its bytes: the recall
      // took them as they are.
      if (dir.recalled && old != nullptr && old->dir == listing.dir) {
        listing.tick = old->listtick;
        listing.recalled = true;
      } else {
        const bool descend = maxdepth < 0 || dir.depth < size_t(maxdepth);
        listing.bytes = cachelisting(descend, dir.names, dir.entered);
      }
      auto [at, added] = listings_.insert_or_assign(path, std::move(listing));
      if (added) listed_.push_back(&at->first);
    }
  } catch (const std::bad_alloc&) {
    drop();
  }
}

void RunCache::withlisting(const std::string& dir, CacheFolder& record) {
  auto found = listings_.find(dir);
  if (found == listings_.end()) return;
  record.dir = found->second.dir;
  record.listtick = found->second.tick;
  if (!found->second.recalled) {
    record.listing = found->second.bytes;
  } else if (const CacheFolder* old = old_.folder(dir); old != nullptr && record.listing.empty()) {
    // A record carried over holds it already.
    record.listing = old->listing;
  }
  found->second.done = true;
}

void RunCache::keep(const std::string& dir, const FileList& list, size_t opened,
                    const CacheFolder& given) {
  opened_ += opened;
  checkdamage(dir);
  if (!enabled_) return;
  // The cache only saves work: memory it cannot get ends the cache, never the run (the file
  // found stays as it is, still true of every document whose status it records).
  try {
    CacheFolder record = given;
    const CacheFolder* old = folder(dir);
    // Entries taken from the cache keep the tick they were trusted under; one read now is
    // trusted under this run's.
    record.tick = opened == 0 && old != nullptr ? old->tick : tick_;
    withlisting(dir, record);
    uint64_t count = 0;
    const std::string bytes = writer_.encode(list, count);
    std::string_view stored;
    uint64_t storedcount = 0;
    // A directory's listing alone never makes the file be written again: the top's changes with
    // every write of the cache itself. It goes in with the next write for another reason.
    const bool same = old != nullptr && old->inputs == record.inputs && old->page == record.page &&
                      old->tick.tv_sec == record.tick.tv_sec &&
                      old->tick.tv_nsec == record.tick.tv_nsec &&
                      old_.section(dir, stored, storedcount) && storedcount == count &&
                      stored == bytes;
    if (memory_) {
      // A watch's record, kept whole in memory for its next pass.
      if (!same) changed_ = true;
      next_.put(dir, list, &record);
    } else if (same) {
      carried_.push_back({dir, record});
    } else {
      changed_ = true;
      writer_.add(dir, bytes, count, record);
      // Written as they come once there is much of it (a tree's), else at the end, after the
      // outputs: a single run's cache never holds a descriptor or says a word before them.
      if (writer_.pending() >= kStreamFrom && stream()) send();
    }
    if (found_) old_.release(dir);
  } catch (const std::bad_alloc&) {
    drop();
  }
}

void RunCache::carry(const std::string& dir) {
  const CacheFolder* old = enabled_ && found_ ? old_.folder(dir) : nullptr;
  if (old == nullptr) return;
  try {
    auto listing = listings_.find(dir);
    if (!memory_ && (listing == listings_.end() || listing->second.recalled)) {
      // The old record as it is, listing and all: copied with its section when written.
      if (listing != listings_.end()) listing->second.done = true;
      carried_.push_back({dir, std::nullopt});
      return;
    }
    CacheFolder record = *old;
    withlisting(dir, record);
    if (memory_) {
      next_.take(old_, dir, &record);
    } else {
      carried_.push_back({dir, std::move(record)});
    }
  } catch (const std::bad_alloc&) {
    drop();
  }
}

void RunCache::nextpass() {
  if (!enabled_) return;
  if (!written_ && passchanged()) unsaved_ = true;
  written_ = false;
  changed_ = false;
  opened_ = 0;
  // The tick first: a document changed from here on is read again.
  tick_ = cachetick();
  old_ = std::move(next_);
  next_ = ReadCache(fingerprint_, tick_, bodies_);
  found_ = true;
}

void RunCache::stopwriting() {
  enabled_ = false;
  writer_.take();
  carried_ = {};
  listings_ = {};
  listed_ = {};
  page_.reset();
}

void RunCache::drop() {
  enabled_ = false;
  old_ = ReadCache();
  next_ = ReadCache();
  found_ = false;
  carried_ = {};
  listings_ = {};
  listed_ = {};
  page_.reset();
}

bool RunCache::stream() {
  if (page_ != nullptr) return true;
  if (failed_ || !enabled_) return false;
  // The page file holds a handle of the directory: the current one's, when that is the top.
  if (dirfd_ < 0 && topfd_ == AT_FDCWD) dirfd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int dirfd = topfd_ == AT_FDCWD ? dirfd_ : topfd_;
  if (dirfd < 0) {
    stopwriting();  // the outputs go in; the next run reads every document again
    return false;
  }
  // The cache has a temporary name of its own, so that it never waits on a page of another run
  // in the same directory, and its own lock (the directory's): while one run writes it, a
  // second leaves it to the first.
  lockfd_ = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (lockfd_ < 0 || flock(lockfd_, LOCK_EX | LOCK_NB) != 0) {
    if (lockfd_ >= 0) close(lockfd_);
    lockfd_ = -1;
    stopwriting();
    return false;
  }
  // Whatever else holds the name (a link, a FIFO, a directory, another user's file) was refused
  // when read and is left alone: the run goes on without a cache.
  struct stat there;
  if (fstatat(dirfd, kCacheName, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      (!S_ISREG(there.st_mode) || there.st_uid != geteuid())) {
    stopwriting();
    return false;
  }
  auto page = std::make_unique<PageFile>();
  Status opened = page->open(dirfd, kCacheName, "", kCacheTempName);
  if (!opened.ok()) {
    // Said at the end, where a cache that cannot be written always was.
    failure_ = opened.message;
    failed_ = true;
    stopwriting();
    return false;
  }
  page->withoutbackup();
  page_ = std::move(page);
  send();  // the front
  return true;
}

void RunCache::send() {
  const std::string bytes = writer_.take();
  if (page_ != nullptr) std::fwrite(bytes.data(), 1, bytes.size(), page_->stream());
}

int RunCache::write() {
  if (failed_) {
    reportline(failure_);
    return 1;
  }
  if (!enabled_) return 0;
  if (memory_) return writememory();
  try {
    // The directories listed but neither kept nor carried (no page of their own): their
    // listing alone, unchanged when the old file holds the same.
    std::vector<std::pair<const std::string*, CacheFolder>> bare;
    size_t same = carried_.size();
    for (const std::string* path : listed_) {
      Listing& listing = listings_.at(*path);
      if (listing.done) continue;
      CacheFolder record;
      record.tick = tick_;
      withlisting(*path, record);
      const CacheFolder* old = folder(*path);
      std::string_view stored;
      uint64_t count = 0;
      if (old != nullptr && old_.section(*path, stored, count) && count == 0) {
        ++same;
      } else if (old != nullptr) {
        changed_ = true;  // it held entries once
      }
      bare.emplace_back(path, std::move(record));
    }
    // Every folder is what the old file holds: it is left as it is, tick and all.
    if (!changed_ && found_ && same == old_.directories()) return 0;
    if (!stream()) {
      if (failed_) reportline(failure_);
      return failed_ ? 1 : 0;
    }
    for (const auto& [dir, record] : carried_) {
      if (!writer_.copy(dir, old_, record ? &*record : nullptr)) {
        // A damaged section is left out: its folder is read again next time.
        if (old_.damaged(dir) && !said_) {
          reportprogram(kCacheName, ": damaged: not used; every document is read\n");
          said_ = true;
        }
        continue;
      }
      send();
      old_.release(dir);
    }
    for (const auto& [path, record] : bare) writer_.add(*path, "", 0, record);
    send();
    writer_.finish(cachetick());
    send();
  } catch (const std::bad_alloc&) {
    drop();
    return 0;
  }
  return commit();
}

int RunCache::commit() {
  Status done = page_->commit(true);
  page_.reset();
  if (lockfd_ >= 0) close(lockfd_);
  lockfd_ = -1;
  if (!done.ok()) {
    reportline(done.message);
    return 1;
  }
  unsaved_ = false;
  written_ = true;
  return 0;
}

int RunCache::writememory() {
  // What the watch's last pass recorded, whole; a file that already holds it is left alone.
  try {
    std::string bytes = next_.bytes();
    if (sameasfile(topfd_, kCacheName, bytes)) {
      unsaved_ = false;
      written_ = true;
      return 0;
    }
    // The page file is opened anew for each write, the writer's front aside.
    writer_.take();
    if (!stream()) {
      if (failed_) reportline(failure_);
      const int status = failed_ ? 1 : 0;
      // The watch goes on; a later write tries again.
      failed_ = false;
      enabled_ = true;
      return status;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), page_->stream());
  } catch (const std::bad_alloc&) {
    drop();
    return 0;
  }
  // What the last pass looked documents up in is not needed again (the next pass looks them up
  // in its record): its file let go now, before the new one replaces it, frees nothing, where
  // the last close of a replaced file would free all its blocks in the next pass.
  old_ = ReadCache();
  return commit();
}

}  // namespace brindlemap
