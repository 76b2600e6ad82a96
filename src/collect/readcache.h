// ReadCache: what an earlier run read of each document, kept in one file at the top of the run,
// so that a document whose status is unchanged is not opened again.
//
// Calling sequence for a run:
//   ReadCache old;  old.load(topfd, kCacheName, fingerprint, why)   the previous run's (or none)
//   ReadCache next(fingerprint, cachetick());                       taken before any document
//   for each directory read: readdocuments with options.cache = &old, options.cachedir = path,
//                            then next.put(path, entries)
//   std::string bytes = next.bytes();  written whole through the page file by the driver
//
// The file. A header of kHeaderSize bytes (magic, version, the options' fingerprint, the tick,
// counts, payload size, checksum), then for each directory its path from the top and its
// entries; every number is a LEB128 varint, every text its length and bytes. Beyond the texts an
// entry costs its key (device, inode, size, mtime and ctime with nanoseconds) and the texts'
// lengths: at most kMaxOverhead bytes.
//
// Trust. An entry is used only when the document's status gives the same device, inode, size,
// mtime and ctime, and the document last changed before the tick of the run that wrote the
// cache: a change made within that tick (or, on a file system whose times have whole seconds
// only, within that second) could leave all five the same, so such an entry is read again. A
// cache file that is not a regular file of the running user, is damaged, too large, of another
// version or of other options is not used: load() says why in one line and the run starts from
// nothing (and writes a new one).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "collect/filelist.h"

namespace brindlemap {

// The cache file's name at the top of a run (hidden, and no document name matches it).
inline constexpr const char* kCacheName = ".brindlemap-cache";
// Its temporary name while a run writes it.
inline constexpr const char* kCacheTempName = ".~tmpcache~";
inline constexpr size_t kCacheHeaderSize = 64;
inline constexpr uint32_t kCacheVersion = 1;
// The most bytes an entry takes beyond its texts.
inline constexpr size_t kCacheMaxOverhead = 64;
// A larger cache file is not read (a hostile size would otherwise be read into memory).
inline constexpr uint64_t kCacheMaxBytes = uint64_t{16} << 30;

// The tick a new cache records: the file system's clock (the coarse real-time clock, which
// stamps file times) now. Take it before the first document is looked at.
struct timespec cachetick();

// A 64-bit digest of bytes, chained from seed (for the options' fingerprint and the checksum).
uint64_t cachedigest(std::string_view bytes, uint64_t seed = 0);

class ReadCache {
 public:
  ReadCache() = default;  // empty: finds nothing, holds nothing
  // An empty cache to fill with put(), for these options, taken at tick. Without bodies the
  // entries keep the six texts of the head and the key only, not what the body says (Document):
  // for runs whose outputs show none of it (the classic page).
  ReadCache(uint64_t fingerprint, struct timespec tick, bool bodies = true);
  ReadCache(const ReadCache&) = delete;
  ReadCache& operator=(const ReadCache&) = delete;
  ReadCache(ReadCache&&) = default;
  ReadCache& operator=(ReadCache&&) = default;

  // Reads the cache file name in the directory dirfd. Returns true when it is used. False when
  // there is none (why empty) or it is refused (why: one line without its end, naming the
  // reason); the cache is then empty. Memory that runs out throws std::bad_alloc.
  bool load(int dirfd, const char* name, uint64_t fingerprint, std::string& why);
  // The same for bytes in memory (the file's content); the tick's test uses the header's tick.
  bool parse(std::string bytes, uint64_t fingerprint, std::string& why);

  // Fills entry (its file name set) from the cache when the document of directory dir (the path
  // from the top, "" for the top) has the status st and its entry can be trusted. Returns true
  // then; false leaves entry alone. Safe on many threads at once (nothing changes the cache
  // while it is looked up).
  bool lookup(const std::string& dir, const struct stat& st, FileEntry& entry) const;

  // Records the read entries of directory dir (those with a status; failed reads are left out),
  // replacing what it held for dir.
  void put(const std::string& dir, const std::vector<FileEntry>& entries);
  void put(const std::string& dir, const FileList& list);
  // Takes over from's entries of directory dir, replacing what this one held for it: moved out
  // of from when from made them (put or carry), copied when they are in from's loaded file.
  // The entries were trusted under from's tick, so this cache's tick becomes the earlier of the
  // two: a document changed within the later tick is read again rather than trusted.
  void carry(ReadCache& from, const std::string& dir);
  // Forgets directory dir.
  void drop(const std::string& dir) { dirs_.erase(dir); }

  // The whole file for what put() recorded.
  std::string bytes() const;

  size_t directories() const { return dirs_.size(); }
  size_t entries() const;
  struct timespec tick() const { return tick_; }
  // The tick bytes() records: an earlier cache's, when every entry came from it unchanged.
  void settick(struct timespec tick) { tick_ = tick; }

 private:
  // One directory's entries, encoded: its own bytes (put) or a part of file_ (load), and where
  // each entry starts, ordered by name.
  struct Dir {
    std::string own;
    const char* base = nullptr;
    size_t size = 0;
    std::vector<std::pair<std::string_view, size_t>> index;  // name (inside the bytes), offset
  };
  uint64_t fingerprint_ = 0;
  struct timespec tick_ {};
  std::string file_;  // the loaded file, which the directories read from it point into
  std::unordered_map<std::string, Dir> dirs_;

  bool bodies_ = true;

  void encode(Dir& dir, const FileEntry& entry) const;
  void place(const std::string& dir, Dir&& encoded);
};

}  // namespace brindlemap
