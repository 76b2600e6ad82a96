// The read cache in memory: loading a file found, the checks that decide whether it is used,
// the lookup of a document by its name and status, and what a run puts in and takes over.
#include "collect/readcache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "collect/readcache_internal.h"

namespace brindlemap {

using namespace readcache;

ReadCache::ReadCache(uint64_t fingerprint, struct timespec tick, bool bodies)
    : fingerprint_(fingerprint), tick_(tick), bodies_(bodies) {}

ReadCache::~ReadCache() { clear(); }

ReadCache::ReadCache(ReadCache&& other) noexcept { *this = std::move(other); }

ReadCache& ReadCache::operator=(ReadCache&& other) noexcept {
  if (this == &other) return *this;
  clear();
  fingerprint_ = other.fingerprint_;
  tick_ = other.tick_;
  written_ = other.written_;
  bodies_ = other.bodies_;
  fd_ = other.fd_;
  other.fd_ = -1;
  file_ = std::move(other.file_);
  dirs_ = std::move(other.dirs_);
  other.dirs_.clear();
  bydir_ = std::move(other.bydir_);
  other.bydir_.clear();
  return *this;
}

void ReadCache::clear() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  file_.clear();
  dirs_.clear();
  bydir_.clear();
  written_ = {};
}

namespace {

// What the trailer says, once the front and the trailer are checked.
struct Trailer {
  struct timespec written {};
  uint64_t ndirs = 0, nentries = 0, tableoffset = 0, tablesize = 0, checksum = 0;
};

// Checks the front and the trailer of a file of size bytes. False with why set otherwise.
bool frontandtrailer(std::string_view front, std::string_view trailer, uint64_t size,
                     uint64_t fingerprint, Trailer& t, std::string& why) {
  if (front.size() < kCacheFrontSize || std::memcmp(front.data(), kMagic, 8) != 0) {
    why = "not a cache file";
    return false;
  }
  const uint64_t versions = getu64(front.data() + 8);
  if ((versions & 0xffffffffu) != kCacheVersion || (versions >> 32) != kCacheFrontSize) {
    why = "another version";
    return false;
  }
  why = "damaged";
  if (size < kCacheFrontSize + kCacheTrailerSize || trailer.size() != kCacheTrailerSize ||
      std::memcmp(trailer.data(), kTail, 8) != 0) {
    return false;
  }
  const char* h = trailer.data();
  t.tableoffset = getu64(h + 40);
  t.tablesize = getu64(h + 48);
  t.checksum = getu64(h + 56);
  if (t.tableoffset < kCacheFrontSize || t.tablesize > size ||
      t.tableoffset + t.tablesize + kCacheTrailerSize != size) {
    return false;
  }
  const uint64_t words = getu64(h + 24);
  t.written.tv_sec = static_cast<time_t>(static_cast<int64_t>(getu64(h + 16)));
  t.written.tv_nsec = static_cast<long>(words & 0xffffffffu);
  t.ndirs = words >> 32;
  t.nentries = getu64(h + 32);
  if ((words & 0xffffffffu) >= 1000000000 || t.ndirs > size || t.nentries > size) return false;
  if (getu64(h + 8) != fingerprint) {
    why = "made with other options";
    return false;
  }
  why.clear();
  return true;
}

}  // namespace

bool ReadCache::load(int dirfd, const char* name, uint64_t fingerprint, std::string& why) {
  clear();
  why.clear();
  // Never followed, never waited on (a FIFO opens at once and is refused by its status).
  const int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    why = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (st.st_uid != geteuid()) {
    why = "another user's file";
  } else if (static_cast<uint64_t>(st.st_size) > kCacheMaxBytes) {
    why = "too large";
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  auto readat = [&](uint64_t at, uint64_t n, std::string& out) {
    out.resize(static_cast<size_t>(n));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t r = pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        why = std::strerror(errno);
        return false;
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return true;
  };
  std::string front, trailer, tablebytes;
  Trailer t;
  bool ok = why.empty() && readat(0, kCacheFrontSize, front);
  if (ok && size >= kCacheFrontSize + kCacheTrailerSize) {
    ok = readat(size - kCacheTrailerSize, kCacheTrailerSize, trailer);
  }
  ok = ok && frontandtrailer(front, trailer, size, fingerprint, t, why) &&
       readat(t.tableoffset, t.tablesize, tablebytes);
  if (ok && tablebytes.size() != t.tablesize) {
    why = "damaged";  // cut short while read
    ok = false;
  }
  if (ok && cachedigest(tablebytes, cachedigest(std::string_view(trailer).substr(0, 56))) !=
                t.checksum) {
    why = "damaged";
    ok = false;
  }
  if (!ok) {
    close(fd);
    return false;
  }
  // A small file is read whole, its descriptor let go at once; a large one's sections are read
  // when needed.
  if (size <= kCacheReadWhole) {
    ok = readat(0, size, file_) && file_.size() == size;
    close(fd);
    if (!ok) {
      clear();
      why = "damaged";
      return false;
    }
  } else {
    fd_ = fd;
  }
  fingerprint_ = fingerprint;
  written_ = t.written;
  if (!table(tablebytes, t.tableoffset, t.ndirs, t.nentries)) {
    clear();
    why = "damaged";
    return false;
  }
  return true;
}

bool ReadCache::parse(std::string bytes, uint64_t fingerprint, std::string& why) {
  clear();
  why.clear();
  const uint64_t size = bytes.size();
  const std::string_view all(bytes);
  Trailer t;
  if (!frontandtrailer(all.substr(0, kCacheFrontSize),
                       size >= kCacheTrailerSize ? all.substr(size - kCacheTrailerSize)
                                                 : std::string_view(),
                       size, fingerprint, t, why)) {
    return false;
  }
  const std::string_view tablebytes = all.substr(t.tableoffset, t.tablesize);
  if (cachedigest(tablebytes, cachedigest(all.substr(size - kCacheTrailerSize, 56))) !=
      t.checksum) {
    why = "damaged";
    return false;
  }
  const std::string copy(tablebytes);
  file_ = std::move(bytes);
  fingerprint_ = fingerprint;
  written_ = t.written;
  if (!table(copy, t.tableoffset, t.ndirs, t.nentries)) {
    clear();
    why = "damaged";
    return false;
  }
  return true;
}

bool ReadCache::table(std::string_view bytes, uint64_t tableoffset, uint64_t ndirs,
                      uint64_t nentries) {
  Cursor c(bytes.data(), bytes.size());
  uint64_t seen = 0;
  // A row takes at least a dozen bytes: a huge count is damage, not a reason to allocate.
  if (ndirs > bytes.size() / 12) return false;
  dirs_.reserve(static_cast<size_t>(ndirs));
  for (uint64_t d = 0; d < ndirs; ++d) {
    const std::string_view path = c.text();
    auto dir = std::make_unique<Dir>();
    dir->path = path;
    dir->offset = c.varint();
    dir->size = c.varint();
    dir->count = c.varint();
    const std::string_view sum = c.text();
    CacheFolder& r = dir->record;
    const std::string_view inputs = c.text();
    if (!c.ok() || sum.size() != 8 || inputs.size() != 8 || !gettime(c, r.tick) ||
        !getkey(c, r.page) || !getkey(c, r.dir) || !gettime(c, r.listtick)) {
      return false;
    }
    const std::string_view listing = c.text();
    if (!c.ok()) return false;
    r.listing.assign(listing);
    dir->checksum = getu64(sum.data());
    r.inputs = getu64(inputs.data());
    // The section lies between the front and the table; an entry takes at least a dozen bytes.
    if (dir->offset < kCacheFrontSize || dir->size > tableoffset ||
        dir->offset > tableoffset - dir->size || dir->count > dir->size / 12 + 1) {
      return false;
    }
    seen += dir->count;
    const Dir* held = dir.get();
    if (!dirs_.try_emplace(std::string(path), std::move(dir)).second) return false;
    if (!r.dir.empty()) bydir_[r.dir.device * 0x9E3779B185EBCA87ull ^ r.dir.inode].push_back(held);
  }
  return c.done() && seen == nentries;
}

void ReadCache::prepare(const Dir& dir) const {
  Section& d = *dir.sec;
  std::call_once(d.once, [&] {
    if (d.own.empty() && dir.size != 0) {
      if (fd_ >= 0) {
        d.own.resize(static_cast<size_t>(dir.size));
        size_t got = 0;
        while (got < d.own.size()) {
          const ssize_t r = pread(fd_, d.own.data() + got, d.own.size() - got,
                                  static_cast<off_t>(dir.offset + got));
          if (r < 0 && errno == EINTR) continue;
          if (r <= 0) break;
          got += static_cast<size_t>(r);
        }
        d.own.resize(got);
      } else if (dir.offset + dir.size <= file_.size()) {
        d.own.assign(file_, static_cast<size_t>(dir.offset), static_cast<size_t>(dir.size));
      }
    }
    if (d.own.size() != dir.size || sectionsum(dir.path, d.own, dir.count) != dir.checksum) {
      d.bad = true;
      d.own = std::string();
      return;
    }
    Cursor c(d.own.data(), d.own.size());
    d.index.reserve(static_cast<size_t>(dir.count));
    for (uint64_t i = 0; i < dir.count; ++i) {
      const size_t offset = static_cast<size_t>(c.here() - d.own.data());
      std::string_view name;
      CacheKey key;
      if (!readkey(c, name, key) || !readbody(c, nullptr)) {
        d.bad = true;
        break;
      }
      d.index.emplace_back(name, offset);
    }
    if (d.bad || !c.done()) {
      d.bad = true;
      d.index.clear();
      d.own = std::string();
      return;
    }
    std::sort(d.index.begin(), d.index.end());
    d.ready = true;
  });
}

bool ReadCache::checkall(std::string& why) const {
  for (const auto& [path, dir] : dirs_) {
    prepare(*dir);
    if (!dir->sec->ready) {
      why = "damaged";
      return false;
    }
  }
  return true;
}

const CacheFolder* ReadCache::folder(const std::string& dirpath) const {
  auto found = dirs_.find(dirpath);
  return found == dirs_.end() ? nullptr : &found->second->record;
}

bool ReadCache::damaged(const std::string& dirpath) const {
  auto found = dirs_.find(dirpath);
  return found != dirs_.end() && found->second->sec->bad;
}

bool ReadCache::section(const std::string& dirpath, std::string_view& bytes,
                        uint64_t& count) const {
  auto found = dirs_.find(dirpath);
  if (found == dirs_.end()) return false;
  const Dir& dir = *found->second;
  prepare(dir);
  if (!dir.sec->ready) return false;
  bytes = dir.sec->own;
  count = dir.count;
  return true;
}

void ReadCache::release(const std::string& dirpath) {
  auto found = dirs_.find(dirpath);
  // Read again from the file should anything need it later; what put() made stays.
  if (found == dirs_.end() || !found->second->sec->ready || (fd_ < 0 && file_.empty())) return;
  found->second->sec = std::make_unique<Section>();
}

bool ReadCache::recall(const struct stat& st, bool descend, std::vector<std::string>& names,
                       std::vector<std::string>& subnames) const {
  const CacheKey key = cachekey(st);
  auto found = bydir_.find(key.device * 0x9E3779B185EBCA87ull ^ key.inode);
  if (found == bydir_.end()) return false;
  for (const Dir* dir : found->second) {
    const CacheFolder& r = dir->record;
    if (!(r.dir == key) || racykey(r.dir, r.listtick) || r.listing.empty()) continue;
    Cursor c(r.listing.data(), r.listing.size());
    if (c.byte() != (descend ? 1 : 0)) continue;
    names.clear();
    subnames.clear();
    bool ok = true;
    for (auto* list : {&names, &subnames}) {
      const uint64_t n = c.varint();
      if (!c.ok() || n > c.left()) {
        ok = false;
        break;
      }
      list->reserve(static_cast<size_t>(n));
      for (uint64_t i = 0; i < n && ok; ++i) {
        const std::string_view name = c.text();
        ok = c.ok() && !name.empty();
        if (ok) list->emplace_back(name);
      }
    }
    if (ok && c.done()) return true;
    names.clear();
    subnames.clear();
  }
  return false;
}

bool ReadCache::lookup(const std::string& dirpath, const struct stat& st, FileEntry& entry) const {
  auto found = dirs_.find(dirpath);
  if (found == dirs_.end()) return false;
  const Dir& dir = *found->second;
  prepare(dir);
  const Section& sec = *dir.sec;
  if (!sec.ready) return false;
  const std::string_view name(entry.filename.text);
  auto at = std::lower_bound(sec.index.begin(), sec.index.end(),
                             std::pair<std::string_view, size_t>(name, 0));
  if (at == sec.index.end() || at->first != name) return false;
  Cursor c(sec.own.data() + at->second, sec.own.size() - at->second);
  std::string_view stored;
  CacheKey k;
  if (!readkey(c, stored, k)) return false;
  if (!(k == cachekey(st))) return false;
  FileEntry read;
  read.filename = std::move(entry.filename);
  if (racykey(k, dir.record.tick) || !readbody(c, &read)) {
    entry.filename = std::move(read.filename);
    return false;
  }
  read.size = static_cast<int64_t>(k.size);
  read.mtime = st.st_mtim;
  read.ctime = st.st_ctim;
  read.device = k.device;
  read.inode = k.inode;
  entry = std::move(read);
  return true;
}

template <typename Entries>
void ReadCache::putentries(const std::string& dirpath, const Entries& entries,
                           const CacheFolder* record) {
  auto dir = std::make_unique<Dir>();
  dir->path = dirpath;
  if (record != nullptr) dir->record = *record;
  if (record == nullptr) dir->record.tick = tick_;
  for (const FileEntry& e : entries) {
    if (!kept(e)) continue;
    encodeentry(dir->sec->own, e, bodies_);
    ++dir->count;
  }
  dir->size = dir->sec->own.size();
  dir->checksum = sectionsum(dirpath, dir->sec->own, dir->count);
  dirs_[dirpath] = std::move(dir);
}

void ReadCache::put(const std::string& dirpath, const std::vector<FileEntry>& entries,
                    const CacheFolder* record) {
  putentries(dirpath, entries, record);
}

void ReadCache::put(const std::string& dirpath, const FileList& list, const CacheFolder* record) {
  putentries(dirpath, list, record);
}

void ReadCache::take(ReadCache& from, const std::string& dirpath, const CacheFolder* record) {
  auto found = from.dirs_.find(dirpath);
  if (found == from.dirs_.end()) return;
  std::unique_ptr<Dir>& there = found->second;
  from.prepare(*there);
  if (!there->sec->ready) return;  // damaged: nothing to take over
  if (record != nullptr) there->record = *record;
  dirs_[dirpath] = std::move(there);
  from.dirs_.erase(found);
}

size_t ReadCache::entries() const {
  size_t n = 0;
  for (const auto& [path, dir] : dirs_) n += static_cast<size_t>(dir->count);
  return n;
}

std::string ReadCache::bytes() const {
  CacheWriter writer(fingerprint_, bodies_);
  std::string out = writer.take();
  std::vector<const std::string*> paths;
  for (const auto& [path, dir] : dirs_) paths.push_back(&path);
  std::sort(paths.begin(), paths.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* path : paths) {
    const Dir& dir = *dirs_.at(*path);
    prepare(dir);
    if (!dir.sec->ready) continue;
    writer.add(*path, dir.sec->own, dir.count, dir.record);
    out += writer.take();
  }
  writer.finish(tick_);
  out += writer.take();
  return out;
}

}  // namespace brindlemap
