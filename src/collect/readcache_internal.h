// The read cache's byte form: numbers and texts, keys, entries, the front and the sections'
// checksums; private to readcache.cpp (reading), cachewriter.cpp (writing) and cachekeys.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>

#include "collect/filelist.h"
#include "collect/readcache.h"

namespace brindlemap {
namespace readcache {

inline constexpr char kMagic[8] = {'B', 'M', 'C', 'A', 'C', 'H', 'E', '\n'};

inline void putu64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

inline uint64_t getu64(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

inline void putvarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Times before 1970 are negative: zigzag keeps them short.
inline uint64_t zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
inline int64_t unzigzag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

inline void puttext(std::string& out, const char* text) {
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
inline SString* texts(FileEntry& e, size_t i) {
  SString* all[] = {&e.title, &e.description, &e.category, &e.date, &e.author,
                    &e.document.text, &e.document.heading, &e.document.summary,
                    &e.document.shown, &e.document.redirect};
  return all[i];
}
inline constexpr size_t kTexts = 10;

inline void settext(SString& field, std::string_view text) {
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

inline void puttime(std::string& out, const struct timespec& t) {
  putvarint(out, zigzag(t.tv_sec));
  putvarint(out, static_cast<uint64_t>(t.tv_nsec));
}

inline bool gettime(Cursor& c, struct timespec& t) {
  t.tv_sec = static_cast<time_t>(unzigzag(c.varint()));
  const uint64_t nsec = c.varint();
  t.tv_nsec = static_cast<long>(nsec);
  return c.ok() && nsec < 1000000000;
}

inline void putkey(std::string& out, const CacheKey& k) {
  putvarint(out, k.device);
  putvarint(out, k.inode);
  putvarint(out, k.size);
  puttime(out, k.mtime);
  puttime(out, k.ctime);
}

inline bool getkey(Cursor& c, CacheKey& k) {
  k.device = c.varint();
  k.inode = c.varint();
  k.size = c.varint();
  return gettime(c, k.mtime) && gettime(c, k.ctime);
}

// Reads one entry at c up to its texts: its name and key. False when damaged.
inline bool readkey(Cursor& c, std::string_view& name, CacheKey& k) {
  name = c.text();
  return getkey(c, k) && !name.empty();
}

// Passes over (or, with entry, decodes) the rest of an entry. False when damaged.
inline bool readbody(Cursor& c, FileEntry* entry) {
  for (size_t i = 0; i < kTexts; ++i) {
    std::string_view t = c.text();
    if (!c.ok()) return false;
    if (entry != nullptr) settext(*texts(*entry, i), t);
  }
  const uint8_t source = c.byte();
  if (!c.ok() || source > static_cast<uint8_t>(SummarySource::kText)) return false;
  const uint64_t anchors = c.varint();
  // Each anchor takes at least four bytes: a huge count is damage, not a reason to allocate.
  if (!c.ok() || anchors > c.left() / 4) return false;
  if (entry != nullptr) {
    entry->document.summarysource = static_cast<SummarySource>(source);
    entry->document.anchors.clear();
    entry->document.anchors.reserve(anchors);
  }
  for (uint64_t i = 0; i < anchors; ++i) {
    std::string_view id = c.text();
    std::string_view text = c.text();
    const uint8_t level = c.byte();
    std::string_view also = c.text();
    if (!c.ok() || level > 6) return false;
    if (entry != nullptr) {
      Anchor& a = entry->document.anchors.emplace_back();
      settext(a.id, id);
      settext(a.text, text);
      a.level = level;
      settext(a.also, also);
    }
  }
  return true;
}

inline constexpr char kTail[8] = {'B', 'M', 'C', 'T', 'A', 'I', 'L', '\n'};

// The front: the magic, the version and the front's own size.
inline std::string frontbytes() {
  std::string out(kMagic, sizeof kMagic);
  putu64(out, uint64_t{kCacheVersion} | (uint64_t{kCacheFrontSize} << 32));
  return out;
}

// A section's checksum names its folder, so that a section moved to another folder is damage.
inline uint64_t sectionsum(std::string_view path, std::string_view bytes, uint64_t count) {
  return cachedigest(bytes, cachedigest(path, count));
}

// One entry of the writer's encoding.
inline void encodeentry(std::string& out, const FileEntry& e, bool bodies) {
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
      puttext(out, a.also.text);
    }
  }
}

inline bool kept(const FileEntry& e) { return e.device != 0 || e.inode != 0; }

}  // namespace readcache
}  // namespace brindlemap
