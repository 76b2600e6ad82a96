// The run's read cache: the file at the top of the run found and trusted or not, the new one
// filled as directories are read, and written back through a page file once the outputs are in
// place.
//
// Calling sequence:
//   RunCache cache(settings, topfd);   says in one line why a file found is not used
//   readdirectory(..., cache.lookups(), dirpath, &opened);  cache.keep(dirpath, list, opened)
//   cache.write(topfd)                 after the last output is in place
// A watch keeps one RunCache for all its passes: nextpass() before each, write() when it has
// been quiet for a while and at its end.
#pragma once

#include <cstddef>
#include <string>

#include "collect/filelist.h"
#include "collect/readcache.h"
#include "driver/settings.h"

namespace brindlemap {

// The digest of what shapes the cache's entries: the program's version and the options that
// choose what is read of a document.
uint64_t cachefingerprint(const Settings& settings);

class RunCache {
 public:
  // Takes the tick, then (unless --no-cache) reads kCacheName in topfd, the run's top. Memory
  // that runs out while the cache is read, kept or written ends the cache, never the run.
  RunCache(const Settings& settings, int topfd);
  RunCache(const RunCache&) = delete;
  RunCache& operator=(const RunCache&) = delete;

  // What documents are looked up in: null with --no-cache, or when no cache was found.
  const ReadCache* lookups() const { return found_ ? &old_ : nullptr; }
  // Records the entries read for directory dir (path from the top), opened of them opened.
  void keep(const std::string& dir, const FileList& list, size_t opened);
  // Keeps the old cache's entries of dir (a directory not read this time, nothing in it having
  // changed).
  void carry(const std::string& dir);
  // Forgets dir (a directory no longer in the tree).
  void forget(const std::string& dir) { next_.drop(dir); }
  // Documents opened since the cache was made (or the pass began).
  size_t opened() const { return opened_; }
  // Begins a watch's next pass: what the last one recorded is what this one looks documents up
  // in, in memory, and a new record is begun under a new tick.
  void nextpass();
  // Whether a pass since the last write() opened a document or left a directory out: the file
  // would change.
  bool unsaved() const { return enabled_ && (unsaved_ || (!written_ && passchanged())); }

  // Writes the new cache as kCacheName in topfd through a page file (old or new whole, never a
  // backup), unless the file already holds its bytes. Returns 0, or 1 after a report.
  int write(int topfd);

 private:
  ReadCache old_;
  ReadCache next_;
  bool found_ = false;
  bool enabled_ = true;
  size_t opened_ = 0;
  bool unsaved_ = false;   // a pass before this one changed what the file would hold
  bool written_ = false;   // this pass's record is the file's
  size_t passdirs_ = 0;    // directories the pass began with
  uint64_t fingerprint_ = 0;
  bool bodies_ = true;

  bool passchanged() const { return opened_ != 0 || next_.directories() != passdirs_; }
  void drop();  // no cache from here on, its memory released
};

}  // namespace brindlemap
