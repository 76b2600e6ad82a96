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

// An entry's key as stored, read or compared.
struct Key {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t msec = 0, csec = 0;
  uint64_t mnsec = 0, cnsec = 0;
};

// Reads one entry at c up to its texts: its name and key. False when damaged.
bool readkey(Cursor& c, std::string_view& name, Key& k) {
  name = c.text();
  k.device = c.varint();
  k.inode = c.varint();
  k.size = c.varint();
  k.msec = unzigzag(c.varint());
  k.mnsec = c.varint();
  k.csec = unzigzag(c.varint());
  k.cnsec = c.varint();
  return c.ok() && !name.empty() && k.mnsec < 1000000000 && k.cnsec < 1000000000;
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

// Whole seconds and no nanoseconds, in both times: the file system keeps seconds only, so its
// tick is the second.
bool racy(const Key& k, const struct timespec& tick) {
  auto before = [&](int64_t sec, uint64_t nsec) {
    if (nsec == 0 && tick.tv_nsec != 0 && k.mnsec == 0 && k.cnsec == 0) return sec < tick.tv_sec;
    return sec < tick.tv_sec ||
           (sec == tick.tv_sec && static_cast<int64_t>(nsec) < tick.tv_nsec);
  };
  return !before(k.msec, k.mnsec) || !before(k.csec, k.cnsec);
}

}  // namespace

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

ReadCache::ReadCache(uint64_t fingerprint, struct timespec tick, bool bodies)
    : fingerprint_(fingerprint), tick_(tick), bodies_(bodies) {}

bool ReadCache::load(int dirfd, const char* name, uint64_t fingerprint, std::string& why) {
  *this = ReadCache();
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
  std::string bytes;
  if (why.empty()) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  close(fd);
  if (!why.empty()) return false;
  return parse(std::move(bytes), fingerprint, why);
}

bool ReadCache::parse(std::string bytes, uint64_t fingerprint, std::string& why) {
  *this = ReadCache();
  why.clear();
  if (bytes.size() < kCacheHeaderSize || std::memcmp(bytes.data(), kMagic, 8) != 0) {
    why = "not a cache file";
    return false;
  }
  const char* h = bytes.data();
  const uint64_t versions = getu64(h + 8);
  if ((versions & 0xffffffffu) != kCacheVersion || (versions >> 32) != kCacheHeaderSize) {
    why = "another version";
    return false;
  }
  const uint64_t payload = getu64(h + 48);
  if (payload != bytes.size() - kCacheHeaderSize ||
      getu64(h + 56) != cachedigest(std::string_view(bytes).substr(kCacheHeaderSize),
                                    cachedigest(std::string_view(h, 56)))) {
    why = "damaged";
    return false;
  }
  if (getu64(h + 16) != fingerprint) {
    why = "made with other options";
    return false;
  }
  const int64_t ticksec = static_cast<int64_t>(getu64(h + 24));
  const uint64_t words = getu64(h + 32);
  const uint64_t ticknsec = words & 0xffffffffu;
  const uint64_t ndirs = words >> 32;
  const uint64_t nentries = getu64(h + 40);
  if (ticknsec >= 1000000000 || ndirs > payload || nentries > payload) {
    why = "damaged";
    return false;
  }

  file_ = std::move(bytes);
  fingerprint_ = fingerprint;
  tick_.tv_sec = static_cast<time_t>(ticksec);
  tick_.tv_nsec = static_cast<long>(ticknsec);
  Cursor c(file_.data() + kCacheHeaderSize, file_.size() - kCacheHeaderSize);
  uint64_t seen = 0;
  bool ok = true;
  for (uint64_t d = 0; d < ndirs && ok; ++d) {
    const std::string_view path = c.text();
    const uint64_t count = c.varint();
    // An entry takes at least a dozen bytes.
    if (!c.ok() || count > c.left() / 12) {
      ok = false;
      break;
    }
    auto [it, inserted] = dirs_.try_emplace(std::string(path));
    if (!inserted) {
      ok = false;
      break;
    }
    Dir& dir = it->second;
    dir.base = c.here();
    dir.index.reserve(count);
    for (uint64_t i = 0; i < count && ok; ++i) {
      const size_t offset = static_cast<size_t>(c.here() - dir.base);
      std::string_view name;
      Key key;
      ok = readkey(c, name, key) && readbody(c, nullptr);
      if (ok) dir.index.emplace_back(name, offset);
    }
    dir.size = static_cast<size_t>(c.here() - dir.base);
    seen += count;
    std::sort(dir.index.begin(), dir.index.end());
  }
  if (!ok || !c.done() || seen != nentries) {
    *this = ReadCache();
    why = "damaged";
    return false;
  }
  return true;
}

bool ReadCache::lookup(const std::string& dirpath, const struct stat& st, FileEntry& entry) const {
  auto found = dirs_.find(dirpath);
  if (found == dirs_.end()) return false;
  const Dir& dir = found->second;
  const std::string_view name(entry.filename.text);
  auto at = std::lower_bound(dir.index.begin(), dir.index.end(),
                             std::pair<std::string_view, size_t>(name, 0));
  if (at == dir.index.end() || at->first != name) return false;
  Cursor c(dir.base + at->second, dir.size - at->second);
  std::string_view stored;
  Key k;
  if (!readkey(c, stored, k)) return false;
  if (k.device != static_cast<uint64_t>(st.st_dev) || k.inode != static_cast<uint64_t>(st.st_ino) ||
      k.size != static_cast<uint64_t>(st.st_size) || k.msec != st.st_mtim.tv_sec ||
      k.mnsec != static_cast<uint64_t>(st.st_mtim.tv_nsec) || k.csec != st.st_ctim.tv_sec ||
      k.cnsec != static_cast<uint64_t>(st.st_ctim.tv_nsec)) {
    return false;
  }
  FileEntry read;
  read.filename = std::move(entry.filename);
  if (racy(k, tick_) || !readbody(c, &read)) {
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

void ReadCache::put(const std::string& dirpath, const std::vector<FileEntry>& entries) {
  Dir dir;
  for (const FileEntry& e : entries) encode(dir, e);
  place(dirpath, std::move(dir));
}

void ReadCache::put(const std::string& dirpath, const FileList& list) {
  Dir dir;
  for (const FileEntry& e : list) encode(dir, e);
  place(dirpath, std::move(dir));
}

void ReadCache::carry(ReadCache& from, const std::string& dirpath) {
  auto found = from.dirs_.find(dirpath);
  if (found == from.dirs_.end()) return;
  if (from.tick_.tv_sec < tick_.tv_sec ||
      (from.tick_.tv_sec == tick_.tv_sec && from.tick_.tv_nsec < tick_.tv_nsec)) {
    tick_ = from.tick_;
  }
  Dir& there = found->second;
  if (there.base == there.own.data() && there.own.size() > 64) {
    // Its own bytes, whose buffer moves with them (not one kept inside the string): the names
    // keep pointing into it.
    dirs_[dirpath] = std::move(there);
    from.dirs_.erase(found);
    return;
  }
  Dir dir;
  dir.own.assign(there.base, there.size);
  dir.index = there.index;  // the offsets; place() points the names at the copy
  place(dirpath, std::move(dir));
}

void ReadCache::encode(Dir& dir, const FileEntry& e) const {
  if (e.device == 0 && e.inode == 0) return;  // not read: nothing to keep
  std::string& out = dir.own;
  dir.index.emplace_back(std::string_view(), out.size());
  puttext(out, e.filename.text);
  putvarint(out, e.device);
  putvarint(out, e.inode);
  putvarint(out, static_cast<uint64_t>(e.size));
  putvarint(out, zigzag(e.mtime.tv_sec));
  putvarint(out, static_cast<uint64_t>(e.mtime.tv_nsec));
  putvarint(out, zigzag(e.ctime.tv_sec));
  putvarint(out, static_cast<uint64_t>(e.ctime.tv_nsec));
  const SString* all[] = {&e.title, &e.description, &e.category, &e.date, &e.author,
                          &e.document.text, &e.document.heading, &e.document.summary,
                          &e.document.shown, &e.document.redirect};
  for (size_t i = 0; i < kTexts; ++i) puttext(out, bodies_ || i < 5 ? all[i]->text : "");
  out.push_back(static_cast<char>(bodies_ ? e.document.summarysource : SummarySource::kNone));
  putvarint(out, bodies_ ? e.document.anchors.size() : 0);
  if (bodies_) for (const Anchor& a : e.document.anchors) {
    puttext(out, a.id.text);
    puttext(out, a.text.text);
    out.push_back(static_cast<char>(a.level));
  }
}

void ReadCache::place(const std::string& dirpath, Dir&& dir) {
  Dir& placed = dirs_[dirpath] = std::move(dir);
  placed.base = placed.own.data();
  placed.size = placed.own.size();
  // The names point into the bytes, which no longer move.
  for (auto& [name, offset] : placed.index) {
    Cursor c(placed.base + offset, placed.size - offset);
    name = c.text();
  }
  std::sort(placed.index.begin(), placed.index.end());
}

size_t ReadCache::entries() const {
  size_t n = 0;
  for (const auto& [path, dir] : dirs_) n += dir.index.size();
  return n;
}

std::string ReadCache::bytes() const {
  size_t total = kCacheHeaderSize, count = 0;
  std::vector<const std::string*> paths;
  paths.reserve(dirs_.size());
  for (const auto& [path, dir] : dirs_) {
    total += path.size() + dir.size + 20;
    count += dir.index.size();
    paths.push_back(&path);
  }
  // In path order, so the same cache always gives the same bytes.
  std::sort(paths.begin(), paths.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  // One buffer, the header's size and checksum filled in once the payload is in: a second copy
  // of a classic tree's cache would be the largest allocation of the run.
  std::string out;
  out.reserve(total);
  out.append(kMagic, sizeof kMagic);
  putu64(out, uint64_t{kCacheVersion} | (uint64_t{kCacheHeaderSize} << 32));
  putu64(out, fingerprint_);
  putu64(out, static_cast<uint64_t>(static_cast<int64_t>(tick_.tv_sec)));
  putu64(out, static_cast<uint64_t>(tick_.tv_nsec) | (uint64_t{paths.size()} << 32));
  putu64(out, count);
  out.resize(kCacheHeaderSize);
  for (const std::string* path : paths) {
    const Dir& dir = dirs_.at(*path);
    putvarint(out, path->size());
    out.append(*path);
    putvarint(out, dir.index.size());
    out.append(dir.base, dir.size);
  }
  const std::string_view payload = std::string_view(out).substr(kCacheHeaderSize);
  std::string sizefield;
  putu64(sizefield, payload.size());
  out.replace(48, 8, sizefield);
  std::string digest;
  putu64(digest, cachedigest(payload, cachedigest(std::string_view(out).substr(0, 56))));
  out.replace(56, 8, digest);
  return out;
}

}  // namespace brindlemap
