// What the read cache identifies things by: files' keys and when they can be trusted, ticks,
// digests, folders' names, records and listings.
#include "collect/readcache.h"

#include <ctime>

#include "collect/readcache_internal.h"

namespace brindlemap {

using namespace readcache;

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

}  // namespace brindlemap
