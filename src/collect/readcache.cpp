// The read cache's file: encoding, the checks that decide whether a file found is used, and the
// lookup of a document by its name and status.
#include "collect/readcache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace brindlemap {

namespace {

constexpr char kMagic[8] = {'B', 'M', 'C', 'A', 'C', 'H', 'E', '\n'};

void putu64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

uint64_t getu64(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

void putvarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Times before 1970 are negative: zigzag keeps them short.
uint64_t zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t unzigzag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

void puttext(std::string& out, const char* text) {
  const size_t n = std::strlen(text);
  putvarint(out, n);
  out.append(text, n);
}

// Reads what the encoder wrote, never past the end: the first read past it, or a number too
// long, makes the whole reading fail.
class Cursor {
 public:
  Cursor(const char* p, size_t n) : p_(p), end_(p + n) {}
  bool ok() const { return ok_; }
  bool done() const { return p_ == end_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  const char* here() const { return p_; }

  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) return fail();
      const unsigned char b = static_cast<unsigned char>(*p_++);
      v |= uint64_t{b & 0x7fu} << shift;
      if ((b & 0x80) == 0) return v;
    }
    return fail();
  }
  uint8_t byte() {
    if (p_ == end_) return static_cast<uint8_t>(fail());
    return static_cast<uint8_t>(*p_++);
  }
  std::string_view text() {
    const uint64_t n = varint();
    if (!ok_ || n > left()) return fail(), std::string_view();
    std::string_view t(p_, n);
    p_ += n;
    return t;
  }

 private:
  const char* p_;
  const char* end_;
  bool ok_ = true;
  uint64_t fail() {
    ok_ = false;
    p_ = end_;
    return 0;
  }
};

// The ten texts of an entry, in their order in the file.
SString* texts(FileEntry& e, size_t i) {
  SString* all[] = {&e.title, &e.description, &e.category, &e.date, &e.author,
                    &e.document.text, &e.document.heading, &e.document.summary,
                    &e.document.shown, &e.document.redirect};
  return all[i];
}
constexpr size_t kTexts = 10;

void settext(SString& field, std::string_view text) {
  if (text.empty()) {
    field = SString();
    return;
  }
  char* owned = static_cast<char*>(std::malloc(text.size() + 1));
  if (owned == nullptr) throw std::bad_alloc();
  std::memcpy(owned, text.data(), text.size());
  owned[text.size()] = '\0';
  field.adopt(owned);
}

void puttime(std::string& out, const struct timespec& t) {
  putvarint(out, zigzag(t.tv_sec));
  putvarint(out, static_cast<uint64_t>(t.tv_nsec));
}

bool gettime(Cursor& c, struct timespec& t) {
  t.tv_sec = static_cast<time_t>(unzigzag(c.varint()));
  const uint64_t nsec = c.varint();
  t.tv_nsec = static_cast<long>(nsec);
  return c.ok() && nsec < 1000000000;
}

void putkey(std::string& out, const CacheKey& k) {
  putvarint(out, k.device);
  putvarint(out, k.inode);
  putvarint(out, k.size);
  puttime(out, k.mtime);
  puttime(out, k.ctime);
}

bool getkey(Cursor& c, CacheKey& k) {
  k.device = c.varint();
  k.inode = c.varint();
  k.size = c.varint();
  return gettime(c, k.mtime) && gettime(c, k.ctime);
}

// Reads one entry at c up to its texts: its name and key. False when damaged.
bool readkey(Cursor& c, std::string_view& name, CacheKey& k) {
  name = c.text();
  return getkey(c, k) && !name.empty();
}

// Passes over (or, with entry, decodes) the rest of an entry. False when damaged.
bool readbody(Cursor& c, FileEntry* entry) {
  for (size_t i = 0; i < kTexts; ++i) {
    std::string_view t = c.text();
    if (!c.ok()) return false;
    if (entry != nullptr) settext(*texts(*entry, i), t);
  }
  const uint8_t source = c.byte();
  if (!c.ok() || source > static_cast<uint8_t>(SummarySource::kText)) return false;
  const uint64_t anchors = c.varint();
  // Each anchor takes at least three bytes: a huge count is damage, not a reason to allocate.
  if (!c.ok() || anchors > c.left() / 3) return false;
  if (entry != nullptr) {
    entry->document.summarysource = static_cast<SummarySource>(source);
    entry->document.anchors.clear();
    entry->document.anchors.reserve(anchors);
  }
  for (uint64_t i = 0; i < anchors; ++i) {
    std::string_view id = c.text();
    std::string_view text = c.text();
    const uint8_t level = c.byte();
    if (!c.ok() || level > 6) return false;
    if (entry != nullptr) {
      Anchor& a = entry->document.anchors.emplace_back();
      settext(a.id, id);
      settext(a.text, text);
      a.level = level;
    }
  }
  return true;
}

constexpr char kTail[8] = {'B', 'M', 'C', 'T', 'A', 'I', 'L', '\n'};

// The front: the magic, the version and the front's own size.
std::string frontbytes() {
  std::string out(kMagic, sizeof kMagic);
  putu64(out, uint64_t{kCacheVersion} | (uint64_t{kCacheFrontSize} << 32));
  return out;
}

// A section's checksum names its folder, so that a section moved to another folder is damage.
uint64_t sectionsum(std::string_view path, std::string_view bytes, uint64_t count) {
  return cachedigest(bytes, cachedigest(path, count));
}

// One entry of the writer's encoding.
void encodeentry(std::string& out, const FileEntry& e, bool bodies) {
  puttext(out, e.filename.text);
  putvarint(out, e.device);
  putvarint(out, e.inode);
  putvarint(out, static_cast<uint64_t>(e.size));
  puttime(out, e.mtime);
  puttime(out, e.ctime);
  const SString* all[] = {&e.title, &e.description, &e.category, &e.date, &e.author,
                          &e.document.text, &e.document.heading, &e.document.summary,
                          &e.document.shown, &e.document.redirect};
  for (size_t i = 0; i < kTexts; ++i) puttext(out, bodies || i < 5 ? all[i]->text : "");
  out.push_back(static_cast<char>(bodies ? e.document.summarysource : SummarySource::kNone));
  putvarint(out, bodies ? e.document.anchors.size() : 0);
  if (bodies) {
    for (const Anchor& a : e.document.anchors) {
      puttext(out, a.id.text);
      puttext(out, a.text.text);
      out.push_back(static_cast<char>(a.level));
    }
  }
}

bool kept(const FileEntry& e) { return e.device != 0 || e.inode != 0; }

}  // namespace

bool CacheFolder::operator==(const CacheFolder& o) const {
  return inputs == o.inputs && page == o.page && tick.tv_sec == o.tick.tv_sec &&
         tick.tv_nsec == o.tick.tv_nsec && dir == o.dir && listtick.tv_sec == o.listtick.tv_sec &&
         listtick.tv_nsec == o.listtick.tv_nsec && listing == o.listing;
}

std::string cachelisting(bool descend, const std::vector<std::string>& names,
                         const std::vector<std::string>& subnames) {
  std::string out;
  out.push_back(descend ? 1 : 0);
  for (const auto* list : {&names, &subnames}) {
    putvarint(out, list->size());
    for (const std::string& name : *list) {
      putvarint(out, name.size());
      out.append(name);
    }
  }
  return out;
}

bool CacheKey::operator==(const CacheKey& o) const {
  return device == o.device && inode == o.inode && size == o.size &&
         mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
         ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

CacheKey cachekey(const struct stat& st) {
  CacheKey k;
  k.device = static_cast<uint64_t>(st.st_dev);
  k.inode = static_cast<uint64_t>(st.st_ino);
  k.size = static_cast<uint64_t>(st.st_size);
  k.mtime = st.st_mtim;
  k.ctime = st.st_ctim;
  return k;
}

bool racykey(const CacheKey& k, const struct timespec& tick) {
  // Whole seconds and no nanoseconds, in both times: the file system keeps seconds only, so
  // its tick is the second.
  const bool seconds = k.mtime.tv_nsec == 0 && k.ctime.tv_nsec == 0 && tick.tv_nsec != 0;
  auto before = [&](const struct timespec& t) {
    if (seconds) return t.tv_sec < tick.tv_sec;
    return t.tv_sec < tick.tv_sec || (t.tv_sec == tick.tv_sec && t.tv_nsec < tick.tv_nsec);
  };
  return !before(k.mtime) || !before(k.ctime);
}

struct timespec cachetick() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

uint64_t cachedigest(std::string_view bytes, uint64_t seed) {
  // Four independent lanes of multiply and rotate over 8-byte words, so that a large file is
  // checked at memory speed; the tail and the length are folded in at the end.
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t lane[4] = {seed + kPrime1 + kPrime2, seed + kPrime2, seed, seed - kPrime1};
  const char* p = bytes.data();
  size_t n = bytes.size();
  auto round = [&](uint64_t acc, uint64_t w) {
    acc += w * kPrime2;
    acc = (acc << 31) | (acc >> 33);
    return acc * kPrime1;
  };
  while (n >= 32) {
    for (int i = 0; i < 4; ++i) lane[i] = round(lane[i], getu64(p + 8 * i));
    p += 32;
    n -= 32;
  }
  uint64_t h = ((lane[0] << 1) | (lane[0] >> 63)) + ((lane[1] << 7) | (lane[1] >> 57)) +
               ((lane[2] << 12) | (lane[2] >> 52)) + ((lane[3] << 18) | (lane[3] >> 46));
  h ^= bytes.size();
  while (n >= 8) {
    h = round(h, getu64(p));
    p += 8;
    n -= 8;
  }
  while (n > 0) {
    h = (h ^ static_cast<unsigned char>(*p++)) * kPrime1;
    --n;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  return h;
}

std::string cachefoldername(std::string_view parent, std::string_view name) {
  std::string bytes;
  bytes.reserve(parent.size() + 1 + name.size());
  bytes.append(parent).append("/").append(name);
  // Two digests of different seeds: folders of one tree that went by the same name would share
  // a record (the cache would be found damaged, as two rows of one name are).
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int half = 0; half < 2; ++half) {
    uint64_t h = cachedigest(bytes, 0x6272696e646c6500ull + static_cast<uint64_t>(half));
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(half * 16 + i)] = kHex[h & 15];
  }
  return out;
}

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

CacheWriter::CacheWriter(uint64_t fingerprint, bool bodies)
    : fingerprint_(fingerprint), bodies_(bodies), pending_(frontbytes()) {
  offset_ = pending_.size();
}

std::string CacheWriter::encode(const std::vector<FileEntry>& entries, uint64_t& count) const {
  std::string out;
  count = 0;
  for (const FileEntry& e : entries) {
    if (!kept(e)) continue;
    encodeentry(out, e, bodies_);
    ++count;
  }
  return out;
}

std::string CacheWriter::encode(const FileList& list, uint64_t& count) const {
  std::string out;
  count = 0;
  for (const FileEntry& e : list) {
    if (!kept(e)) continue;
    encodeentry(out, e, bodies_);
    ++count;
  }
  return out;
}

void CacheWriter::put(const std::string& dir, const std::vector<FileEntry>& entries,
                      const CacheFolder& record) {
  uint64_t count = 0;
  const std::string bytes = encode(entries, count);
  add(dir, bytes, count, record);
}

void CacheWriter::put(const std::string& dir, const FileList& list, const CacheFolder& record) {
  uint64_t count = 0;
  const std::string bytes = encode(list, count);
  add(dir, bytes, count, record);
}

bool CacheWriter::copy(const std::string& dir, const ReadCache& old, const CacheFolder* record) {
  std::string_view bytes;
  uint64_t count = 0;
  const CacheFolder* stored = old.folder(dir);
  if (stored == nullptr || !old.section(dir, bytes, count)) return false;
  add(dir, bytes, count, record != nullptr ? *record : *stored);
  return true;
}

void CacheWriter::add(const std::string& dir, std::string_view bytes, uint64_t count,
                          const CacheFolder& record) {
  Row row;
  row.path = dir;
  row.record = record;
  row.offset = offset_;
  row.size = bytes.size();
  row.count = count;
  row.checksum = sectionsum(dir, bytes, count);
  pending_.append(bytes);
  offset_ += bytes.size();
  entries_ += count;
  table_.push_back(std::move(row));
}

void CacheWriter::finish(struct timespec written) {
  // In path order, so that the same folders always give the same table.
  std::sort(table_.begin(), table_.end(),
            [](const Row& a, const Row& b) { return a.path < b.path; });
  std::string table;
  for (const Row& row : table_) {
    putvarint(table, row.path.size());
    table.append(row.path);
    putvarint(table, row.offset);
    putvarint(table, row.size);
    putvarint(table, row.count);
    std::string word;
    putu64(word, row.checksum);
    putvarint(table, 8);
    table.append(word);
    word.clear();
    putu64(word, row.record.inputs);
    putvarint(table, 8);
    table.append(word);
    puttime(table, row.record.tick);
    putkey(table, row.record.page);
    putkey(table, row.record.dir);
    puttime(table, row.record.listtick);
    putvarint(table, row.record.listing.size());
    table.append(row.record.listing);
  }
  std::string trailer(kTail, sizeof kTail);
  putu64(trailer, fingerprint_);
  putu64(trailer, static_cast<uint64_t>(static_cast<int64_t>(written.tv_sec)));
  putu64(trailer, static_cast<uint64_t>(written.tv_nsec) | (uint64_t{table_.size()} << 32));
  putu64(trailer, entries_);
  putu64(trailer, offset_);
  putu64(trailer, table.size());
  putu64(trailer, cachedigest(table, cachedigest(trailer)));
  pending_.append(table);
  pending_.append(trailer);
  offset_ += table.size() + trailer.size();
}

std::string CacheWriter::take() {
  std::string out;
  out.swap(pending_);
  return out;
}

}  // namespace brindlemap
