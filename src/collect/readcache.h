// ReadCache: what an earlier run read of each document, kept in one file at the top of the run,
// so that a document whose status is unchanged is not opened again, and a folder none of whose
// inputs changed is not looked at beyond the status of its files.
//
// Calling sequence for a run:
//   ReadCache old;  old.load(topfd, kCacheName, fingerprint, why)   the previous run's (or none)
//   tick = cachetick()                                              before any document
//   for each directory: old.folder(name) to decide whether it is skipped (name: the folder's
//                       name in the cache, cachefoldername());
//                       readdocuments with options.cache = &old, options.cachedir = name;
//                       CacheWriter::put(path, entries, record), or copy(path, old) when skipped
//   CacheWriter::finish(written) gives the table and the trailer, written last
//
// The file. A front of kCacheFrontSize bytes (magic, version), then one section per directory
// (its entries), then the table (per directory its path, where its section lies, the section's
// checksum, and the folder's record), then a trailer of kCacheTrailerSize bytes (options'
// fingerprint, the tick the file was written at, counts, where the table lies, a checksum of
// the trailer and the table). Loading reads the front, the trailer and the table only; a
// section is read and checked when a lookup first needs it, so a run that skips a folder never
// reads its entries. Every number inside is a LEB128 varint, every text its length and bytes.
// Beyond the texts an entry costs its key (device, inode, size, mtime and ctime with
// nanoseconds) and the texts' lengths: at most kCacheMaxOverhead bytes.
//
// Trust. An entry is used only when the document's status gives the same device, inode, size,
// mtime and ctime, and the document last changed before the tick its folder was read under: a
// change made within that tick (or, on a file system whose times have whole seconds only,
// within that second) could leave all five the same, so such an entry is read again. A cache
// file that is not a regular file of the running user, is damaged, too large, of another
// version or of other options is not used: load() says why in one line and the run starts from
// nothing (and writes a new one). A section found damaged later is not used either
// (damaged(dir) tells), nor anything of the file from then on, as the caller decides.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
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
inline constexpr size_t kCacheFrontSize = 16;
inline constexpr size_t kCacheTrailerSize = 64;
inline constexpr uint32_t kCacheVersion = 6;
// The most bytes an entry takes beyond its texts.
inline constexpr size_t kCacheMaxOverhead = 64;
// A cache file up to this size is read whole at once (its descriptor let go), a larger one's
// sections when needed.
inline constexpr uint64_t kCacheReadWhole = uint64_t{1} << 20;
// A larger cache file is not read (a hostile size would otherwise be read into memory).
inline constexpr uint64_t kCacheMaxBytes = uint64_t{16} << 30;

// The tick a new cache records: the file system's clock (the coarse real-time clock, which
// stamps file times) now. Take it before the first document is looked at.
struct timespec cachetick();

// A 64-bit digest of bytes, chained from seed (for the options' fingerprint and the checksums).
uint64_t cachedigest(std::string_view bytes, uint64_t seed = 0);

// The name a folder below the top goes by in the cache (the top's is ""), given its parent's
// there and its own last part: a digest of the two, 32 bytes, so that naming every folder of a
// tree costs what the tree holds whatever its depth (a path would grow with it).
std::string cachefoldername(std::string_view parent, std::string_view name);

// What identifies a file's content without reading it: all zero for none.
struct CacheKey {
  uint64_t device = 0, inode = 0, size = 0;
  struct timespec mtime {}, ctime {};
  bool operator==(const CacheKey& o) const;
  bool empty() const { return device == 0 && inode == 0; }
};
CacheKey cachekey(const struct stat& st);
// Whether a file with key k may have changed within tick (or its second, on a file system with
// whole seconds only) without its key showing it: such a file is looked at again.
bool racykey(const CacheKey& k, const struct timespec& tick);

// What the cache keeps of a folder beside its entries: the digest of everything its page was
// made from (0: none; the driver makes it), the page as it was left in place, and the tick its
// entries were read under.
struct CacheFolder {
  uint64_t inputs = 0;
  CacheKey page;
  struct timespec tick {};
  // The directory as the walk listed it: its status, the tick it was listed under, and what it
  // listed (cachelisting()); empty when not recorded.
  CacheKey dir;
  struct timespec listtick {};
  std::string listing;
  bool operator==(const CacheFolder& o) const;
};

// A directory's listing as a record keeps it: whether the walk was to descend from it, its names
// the patterns take, the names of its subdirectories to enter.
std::string cachelisting(bool descend, const std::vector<std::string>& names,
                         const std::vector<std::string>& subnames);

class ReadCache {
 public:
  ReadCache() = default;  // empty: finds nothing, holds nothing
  // An empty cache to fill with put() (for tests and small runs), for these options, its
  // folders read under tick. Without bodies the entries keep the six texts of the head and the
  // key only, not what the body says (Document): for runs whose outputs show none of it.
  ReadCache(uint64_t fingerprint, struct timespec tick, bool bodies = true);
  ~ReadCache();
  ReadCache(const ReadCache&) = delete;
  ReadCache& operator=(const ReadCache&) = delete;
  ReadCache(ReadCache&& other) noexcept;
  ReadCache& operator=(ReadCache&& other) noexcept;

  // Reads the front, trailer and table of the cache file name in the directory dirfd, keeping
  // the file open for the sections. Returns true when it is used. False when there is none (why
  // empty) or it is refused (why: one line without its end, naming the reason); the cache is
  // then empty. Memory that runs out throws std::bad_alloc.
  bool load(int dirfd, const char* name, uint64_t fingerprint, std::string& why);
  // The same for bytes in memory (the file's content).
  bool parse(std::string bytes, uint64_t fingerprint, std::string& why);
  // Reads and checks every section: false with why "damaged" when one fails (for tests).
  bool checkall(std::string& why) const;

  // The record of directory dir (its name in the cache, "" for the top), or null.
  const CacheFolder* folder(const std::string& dir) const;
  // The tick the file was written at (after every page of its run was in place).
  struct timespec written() const { return written_; }
  // What a walk listed in the directory whose status is st (names and, when descend, subnames,
  // as walktree's recall gives them), when a record has it under the same status, not changed
  // within the tick it was listed under, listed with the same descend. Safe on many threads.
  bool recall(const struct stat& st, bool descend, std::vector<std::string>& names,
              std::vector<std::string>& subnames) const;

  // Fills entry (its file name set) from the cache when the document of directory dir has the
  // status st and its entry can be trusted. Returns true then; false leaves entry alone. Reads
  // and checks dir's section the first time. Safe on many threads at once.
  bool lookup(const std::string& dir, const struct stat& st, FileEntry& entry) const;
  // Whether dir's section was found damaged (after a lookup or section()).
  bool damaged(const std::string& dir) const;
  // dir's section as stored, checked, and its count of entries: false when there is none or it
  // is damaged. The view lives until release(dir) or the cache's end.
  bool section(const std::string& dir, std::string_view& bytes, uint64_t& count) const;
  // Lets dir's section go once nothing looks it up any more.
  void release(const std::string& dir);

  // For a cache made with the constructor: records the read entries of directory dir (those
  // with a status; failed reads are left out), replacing what it held for dir.
  void put(const std::string& dir, const std::vector<FileEntry>& entries,
           const CacheFolder* record = nullptr);
  void put(const std::string& dir, const FileList& list, const CacheFolder* record = nullptr);
  // Takes over from's entries of directory dir, with record (from's own when null): moved out of
  // from (read from its file first when they are there). Done before anything looks from's dir
  // up again.
  void take(ReadCache& from, const std::string& dir, const CacheFolder* record = nullptr);
  // The whole file for what put() and take() recorded, written at tick.
  std::string bytes() const;

  size_t directories() const { return dirs_.size(); }
  size_t entries() const;

 private:
  // A section as read and checked (or made by put()), let go and read again as needed.
  struct Section {
    std::once_flag once;
    bool ready = false;  // read, and whole
    bool bad = false;    // read, and damaged
    std::string own;
    std::vector<std::pair<std::string_view, size_t>> index;  // name, offset; by name
  };
  struct Dir {
    std::string path;  // the section's checksum names it
    CacheFolder record;
    uint64_t offset = 0, size = 0, count = 0, checksum = 0;
    mutable std::unique_ptr<Section> sec = std::make_unique<Section>();
  };
  uint64_t fingerprint_ = 0;
  struct timespec tick_ {};
  struct timespec written_ {};
  bool bodies_ = true;
  int fd_ = -1;        // the loaded file
  std::string file_;   // or its bytes (parse)
  std::unordered_map<std::string, std::unique_ptr<Dir>> dirs_;
  std::unordered_map<uint64_t, std::vector<const Dir*>> bydir_;  // by device and inode's digest

  void clear();
  bool table(std::string_view bytes, uint64_t tableoffset, uint64_t ndirs, uint64_t nentries);
  void prepare(const Dir& dir) const;
  // The one body of both put()s: entries is any range of FileEntry.
  template <typename Entries>
  void putentries(const std::string& dirpath, const Entries& entries, const CacheFolder* record);
  friend class CacheWriter;
};

// Writes a cache file piece by piece: sections as folders are done, the table and trailer last.
// Bytes are handed out by take() in file order, for the caller to write.
//   CacheWriter w(fingerprint, bodies);  w.take() (the front)
//   for each folder: w.put(dir, entries, record) or w.copy(dir, old); w.take()
//   w.finish(written); w.take()
class CacheWriter {
 public:
  CacheWriter(uint64_t fingerprint, bool bodies);
  // Encodes dir's read entries (those with a status) with its record.
  void put(const std::string& dir, const std::vector<FileEntry>& entries,
           const CacheFolder& record);
  void put(const std::string& dir, const FileList& list, const CacheFolder& record);
  // Takes over old's section of dir (checked), with record (old's own when null). False when
  // old has none or it is damaged: nothing is kept for dir then.
  bool copy(const std::string& dir, const ReadCache& old, const CacheFolder* record = nullptr);
  // The table and the trailer, for a file written at written.
  void finish(struct timespec written);
  // The bytes made since the last take(), in file order, and how many there are.
  std::string take();
  size_t pending() const { return pending_.size(); }
  // What put() would encode for entries, for comparing with a stored section.
  std::string encode(const std::vector<FileEntry>& entries, uint64_t& count) const;
  std::string encode(const FileList& list, uint64_t& count) const;
  // Adds a section already encoded (count entries), as put() does.
  void add(const std::string& dir, std::string_view bytes, uint64_t count,
           const CacheFolder& record);
  size_t directories() const { return table_.size(); }

 private:
  struct Row {
    std::string path;
    CacheFolder record;
    uint64_t offset = 0, size = 0, count = 0, checksum = 0;
  };
  uint64_t fingerprint_;
  bool bodies_;
  uint64_t offset_ = 0;  // of the next byte
  uint64_t entries_ = 0;
  std::string pending_;
  std::vector<Row> table_;
};

}  // namespace brindlemap
