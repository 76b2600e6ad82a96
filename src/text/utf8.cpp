// Decoding UTF-8 one character at a time, and checking it as it comes.
#include "text/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "text/vectorclones.h"

namespace brindlemap {

Utf8Char decodeutf8(std::string_view text, size_t pos) {
  const unsigned char b = text[pos];
  if (b < 0x80) return {b, 1, true};
  const Utf8Lead lead = utf8lead(b);
  if (!lead.ok) return {0xFFFD, 1, false};
  const size_t need = lead.need;
  char32_t cp = b & (0x3F >> need);
  unsigned char lo = lead.lo, hi = lead.hi;
  size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= text.size()) return {0xFFFD, i, false};
    unsigned char c = text[pos + i];
    if (c < lo || c > hi) return {0xFFFD, i, false};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, i, true};
}

namespace {

// Most documents are nearly all ASCII, so the check passes over ASCII 128 bytes at a time: one
// test of the high bits of four 32-byte blocks (each one register in the AVX2 build, two in
// the baseline's, whose byte-mask instruction every x86-64 processor has).
#if defined(__SSE2__)
using Block = char __attribute__((vector_size(32)));
using Half = char __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Block load(const unsigned char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

[[gnu::always_inline]] inline Half half(Block b, unsigned i) {
  Half h;
  std::memcpy(&h, reinterpret_cast<const char*>(&b) + 16 * i, sizeof h);
  return h;
}

// One bit per byte of b, set where its high bit is.
[[gnu::always_inline]] inline uint64_t highbits(Block b) {
  return static_cast<uint16_t>(__builtin_ia32_pmovmskb128(half(b, 0))) |
         static_cast<uint64_t>(static_cast<uint16_t>(__builtin_ia32_pmovmskb128(half(b, 1))))
             << 16;
}

[[gnu::always_inline]] inline bool anyhigh(Block b) {
  return __builtin_ia32_pmovmskb128(half(b, 0) | half(b, 1)) != 0;
}
#endif

// The first byte in [s, end) with its high bit set, or end.
[[gnu::always_inline]] inline const unsigned char* skipascii(const unsigned char* s,
                                                              const unsigned char* const end) {
#if defined(__SSE2__)
  if (end - s >= 128) {
    for (const unsigned char* const last = end - 128; s <= last; s += 128) {
      const Block a = load(s), b = load(s + 32), c = load(s + 64), d = load(s + 96);
      if (!anyhigh(a | b | c | d)) continue;
      const uint64_t low = highbits(a) | highbits(b) << 32;
      if (low != 0) return s + std::countr_zero(low);
      return s + 64 + std::countr_zero(highbits(c) | highbits(d) << 32);
    }
  }
#endif
  while (end - s >= 8) {
    uint64_t word;
    std::memcpy(&word, s, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
    s += 8;
  }
  while (s < end && *s < 0x80) ++s;
  return s;
}

// What the check knows between pieces.
struct Progress {
  uint8_t need;    // continuation bytes still due
  uint8_t lo, hi;  // bounds of the next continuation byte
};

// Checks [s, end) on from progress. Returns false at the first ill-formed byte.
BRINDLEMAP_VECTOR_CLONES bool checkpiece(const unsigned char* s, const unsigned char* const end,
                                         Progress& progress) {
  while (s < end) {
    if (progress.need > 0) {
      if (*s < progress.lo || *s > progress.hi) return false;
      progress.lo = 0x80;
      progress.hi = 0xBF;
      --progress.need;
      ++s;
      continue;
    }
    // A run of ASCII is passed over as a whole; text of other scripts goes from one sequence
    // to the next without it.
    if (*s < 0x80) {
      s = skipascii(s, end);
      if (s == end) break;
    }
    const Utf8Lead lead = utf8lead(*s++);
    if (!lead.ok) return false;
    progress = Progress{lead.need, lead.lo, lead.hi};
  }
  return true;
}

}  // namespace

void Utf8Check::add(const char* p, size_t n) {
  if (!ok_) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
  Progress progress{need_, lo_, hi_};
  ok_ = checkpiece(s, s + n, progress);
  need_ = progress.need;
  lo_ = progress.lo;
  hi_ = progress.hi;
}

void appendutf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendvalidutf8(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decodeutf8(text, i);
    if (!c.valid) {
      out.append(text.substr(run, i - run));
      out += "\xEF\xBF\xBD";
      run = i + c.length;
    }
    i += c.length;
  }
  out.append(text.substr(run));
}

}  // namespace brindlemap
