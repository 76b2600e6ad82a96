// The run's read cache: the file at the top of the run found and trusted or not, the new one
// written folder by folder as directories are done, and put in place through a page file once
// the outputs are.
//
// Calling sequence:
//   RunCache cache(settings, topfd);   says in one line why a file found is not used
//   cache.folder(dir)                  the old record, to decide whether a folder is skipped
//   readdirectory(..., cache.lookups(), dir, &opened);  cache.keep(dir, list, opened, record)
//   or cache.carry(dir) for a folder not read
// where dir is the folder's name in the cache (cachefolders(); "" for the top).
//   cache.write()                      after the last output is in place
// A folder whose entries and record are what the old file holds is not written again; when no
// folder changed and none is gone, the file is left as it is. Otherwise the folders that
// changed are written to the new file as they come (so their texts are not held), the others
// copied from the old file at the end.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collect/filelist.h"
#include "collect/readcache.h"
#include "collect/treewalk.h"
#include "driver/settings.h"

namespace brindlemap {

class PageFile;

// Each folder's name in the cache (cachefoldername; "" for the top), by its index in dirs.
std::vector<std::string> cachefolders(const std::vector<TreeDir>& dirs);

// The digest of what shapes the cache's entries: the program's version and the options that
// choose what is read of a document.
uint64_t cachefingerprint(const Settings& settings);

// Sections are written out once this many bytes of them wait.
inline constexpr size_t kStreamFrom = size_t{4} << 20;

class RunCache {
 public:
  // Takes the tick, then (unless --no-cache) reads kCacheName in topfd, the run's top, which
  // stays the caller's and valid for the cache's life (the new one is made through it). Memory that runs out while the cache is read, kept
  // or written ends the cache, never the run.
  // A watch's cache (inmemory) keeps what its passes recorded in memory, for the next pass to
  // look documents up in, and writes its file only when asked.
  RunCache(const Settings& settings, int topfd, bool inmemory = false);
  ~RunCache();
  RunCache(const RunCache&) = delete;
  RunCache& operator=(const RunCache&) = delete;

  // What documents are looked up in: null with --no-cache, or when no cache was found (or
  // one of its sections turned out damaged).
  const ReadCache* lookups() const { return found_ ? &old_ : nullptr; }
  // The old record of directory dir, or null (none, or no cache).
  const CacheFolder* folder(const std::string& dir) const;
  // Whether a new cache is kept at all (not --no-cache, memory permitting).
  bool enabled() const { return enabled_; }
  // The tick of this run, taken before any document was looked at.
  struct timespec tick() const { return tick_; }
  // Records the entries read for directory dir (its name in the cache), opened of them opened,
  // with what else the folder's record holds (its tick is set here).
  void keep(const std::string& dir, const FileList& list, size_t opened,
            const CacheFolder& record = {});
  // Keeps the old cache's entries and record of dir (a directory not read this time, nothing
  // in it having changed).
  void carry(const std::string& dir);
  // The walk's recall of directories from the old cache (for walktree; lives with the cache).
  WalkRecall recall() const;
  // Records what the walk listed in each directory (listed at or after walktick, descending at
  // most maxdepth levels; folders: their names in the cache), for the next run's recall. A
  // watch's pass that listed again only the directories in only (paths from the top, sorted)
  // leaves the others' records as they are.
  void listings(const std::vector<TreeDir>& dirs, const std::vector<std::string>& folders,
                int maxdepth, struct timespec walktick,
                const std::vector<std::string>* only = nullptr);
  // Documents opened since the cache was made.
  size_t opened() const { return opened_; }

  // Begins a watch's next pass: what the last one recorded is what this one looks documents up
  // in, in memory, and a new record is begun under a new tick.
  void nextpass();
  // Whether a pass since the last write() changed what the file would hold.
  bool unsaved() const { return enabled_ && (unsaved_ || (!written_ && passchanged())); }
  // The handle the new cache is made through from here on (the caller's, valid as topfd).
  void settop(int topfd) { topfd_ = topfd; }

  // Puts the new cache in place as kCacheName through its page file (old or new whole, never a
  // backup), unless nothing changed. Returns 0, or 1 after a report.
  int write();
  int write(int topfd) {
    settop(topfd);
    return write();
  }

 private:
  ReadCache old_;
  CacheWriter writer_;
  bool memory_ = false;     // a watch's: the record kept in next_
  ReadCache next_;
  bool unsaved_ = false;    // a pass before this one changed what the file would hold
  bool written_ = false;    // this pass's record is the file's
  uint64_t fingerprint_ = 0;
  bool bodies_ = true;
  bool passchanged() const {
    return changed_ || (memory_ && next_.directories() != old_.directories());
  }
  bool found_ = false;
  bool enabled_ = true;
  bool changed_ = false;  // a folder's entries or record differ from the old file's
  bool said_ = false;     // the damaged line was said
  bool failed_ = false;   // the new cache's file could not be made (reported)
  size_t opened_ = 0;
  struct timespec tick_ {};
  int topfd_ = -1;        // the top's handle (the caller's), or AT_FDCWD
  int dirfd_ = -1;        // the current directory's, when that is the top (owned), once needed
  std::string failure_;   // why it could not be made, said at the end
  int lockfd_ = -1;       // the cache's lock, while its page file is open
  std::unique_ptr<PageFile> page_;
  // Copied from the old file, with these records (none: the old one as it is), when a new one
  // is written.
  std::vector<std::pair<std::string, std::optional<CacheFolder>>> carried_;
  struct Listing {
    CacheKey dir;
    struct timespec tick {};
    std::string bytes;      // none when recalled
    bool recalled = false;  // the old record's, as the walk took it
    bool done = false;      // in a kept or carried folder's record
  };
  std::unordered_map<std::string, Listing> listings_;
  std::vector<const std::string*> listed_;  // their paths in walk order
  void withlisting(const std::string& dir, CacheFolder& record);

  bool stream();             // the page file open for the new cache; false when none can be
  void send();               // the writer's bytes into it
  void checkdamage(const std::string& dir);
  int commit();              // puts the page file in place
  int writememory();         // write() of a watch's cache
  void stopwriting();        // no new cache (the old one still looked up)
  void drop();               // no cache from here on, its memory released
};

}  // namespace brindlemap
