// Keyword search for the metadata scanner: the next place where a keyword may start.
//
// The search looks at 32 positions at a time. A cheap filter first looks at two bytes per
// position (a keyword's first byte and one other); only a block that passes it is compared
// with the whole keywords. So runs of cut keywords cost no more than plain text, and a
// keyword is found without leaving the vector code. GCC and Clang vector types keep this
// portable. Everything here is inline: it is the scanner's inner loop.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/vectorclones.h"

// Every function here is forced inline: only inside the scanner's loop, built for the
// processor at hand, do the blocks become single vector registers.
#if defined(__GNUC__) || defined(__clang__)
#define BRINDLEMAP_BLOCK_INLINE inline __attribute__((always_inline))
#else
#define BRINDLEMAP_BLOCK_INLINE inline
#endif

namespace brindlemap::keysearch {

// The longest keyword, content=", less its last byte: what may wait for the next read.
inline constexpr size_t kLookahead = 8;
// Positions looked at together, and the bytes the search reads past the data.
inline constexpr size_t kWidth = 32;
inline constexpr size_t kPadding = kWidth;

using Block = unsigned char __attribute__((vector_size(kWidth)));
using Mask = signed char __attribute__((vector_size(kWidth)));  // 0 or -1 per position

BRINDLEMAP_BLOCK_INLINE Block load(const char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

#if defined(__SSE2__)
// One bit per position, from the byte-mask instruction every x86-64 processor has (its
// 16-byte form, which the AVX2 build encodes in its own way).
using Half = char __attribute__((vector_size(16)));

BRINDLEMAP_BLOCK_INLINE Half half(Mask m, unsigned i) {
  Half h;
  std::memcpy(&h, reinterpret_cast<const char*>(&m) + 16 * i, sizeof h);
  return h;
}

BRINDLEMAP_BLOCK_INLINE bool any(Mask m) {
  return __builtin_ia32_pmovmskb128(half(m, 0) | half(m, 1)) != 0;
}

// One bit per position of m, the first position's lowest.
BRINDLEMAP_BLOCK_INLINE uint32_t bitsof(Mask m) {
  return static_cast<uint32_t>(__builtin_ia32_pmovmskb128(half(m, 0))) |
         static_cast<uint32_t>(__builtin_ia32_pmovmskb128(half(m, 1))) << 16;
}
#else
BRINDLEMAP_BLOCK_INLINE bool any(Mask m) {
  uint64_t part[kWidth / 8];
  std::memcpy(part, &m, sizeof part);
  uint64_t all = 0;
  for (uint64_t p : part) all |= p;
  return all != 0;
}

// One bit per position of m, the first position's lowest.
BRINDLEMAP_BLOCK_INLINE uint32_t bitsof(Mask m) {
  uint32_t bits = 0;
  for (unsigned i = 0; i < kWidth; ++i) bits |= static_cast<uint32_t>(m[i] != 0) << i;
  return bits;
}
#endif

// The positions of [p, p + kWidth) where the keyword w starts; reads N - 2 bytes past the block.
template <size_t N>
BRINDLEMAP_BLOCK_INLINE Mask word(const char* p, const char (&w)[N]) {
  Mask m = load(p) == static_cast<unsigned char>(w[0]);
  for (size_t k = 1; k + 1 < N; ++k) m &= load(p + k) == static_cast<unsigned char>(w[k]);
  return m;
}

// Whether the keyword w starts at q.
template <size_t N>
BRINDLEMAP_BLOCK_INLINE bool starts(const char* q, const char (&w)[N]) {
  return std::memcmp(q, w, N - 1) == 0;
}

BRINDLEMAP_BLOCK_INLINE Mask pair(const char* p, char a, char b) {
  return (load(p) == static_cast<unsigned char>(a)) &
         (load(p + 1) == static_cast<unsigned char>(b));
}

// <title> and <meta both have a 't' three bytes after their '<': one test fewer than their
// first two bytes, and passed by fewer tags of a body (<table>, <td>, <tr> pass no more).
BRINDLEMAP_BLOCK_INLINE Mask tagfilter(const char* p) {
  return (load(p) == '<') & (load(p + 3) == 't');
}

BRINDLEMAP_BLOCK_INLINE Mask tags(const char* p) {
  return word(p, "<title>") | word(p, "<meta");
}

BRINDLEMAP_BLOCK_INLINE bool tag(const char* q) { return starts(q, "<title>") || starts(q, "<meta"); }

// The keywords of each condition of the scanner: filter, exact test of a block and at a
// position that passed the filter, and possible first bytes.
struct InitialKeys {
  BRINDLEMAP_BLOCK_INLINE static Mask filter(const char* p) { return tagfilter(p); }
  BRINDLEMAP_BLOCK_INLINE static Mask exact(const char* p) { return tags(p); }
  BRINDLEMAP_BLOCK_INLINE static bool at(const char* q) { return tag(q); }
  BRINDLEMAP_BLOCK_INLINE static bool first(char c) { return c == '<'; }
};
struct TitleKeys {
  BRINDLEMAP_BLOCK_INLINE static Mask filter(const char* p) {
    return (load(p) == '<') & ((load(p + 3) == 't') | (load(p + 1) == '/'));
  }
  BRINDLEMAP_BLOCK_INLINE static Mask exact(const char* p) { return tags(p) | word(p, "</title>"); }
  BRINDLEMAP_BLOCK_INLINE static bool at(const char* q) {
    return q[1] == '/' ? starts(q, "</title>") : tag(q);
  }
  BRINDLEMAP_BLOCK_INLINE static bool first(char c) { return c == '<'; }
};
struct MetaKeys {
  BRINDLEMAP_BLOCK_INLINE static Mask filter(const char* p) {
    return tagfilter(p) | (load(p) == '>') | pair(p, 'n', 'a') | pair(p, 'c', 'o');
  }
  BRINDLEMAP_BLOCK_INLINE static Mask exact(const char* p) {
    return tags(p) | (load(p) == '>') | word(p, "name=\"") | word(p, "content=\"");
  }
  BRINDLEMAP_BLOCK_INLINE static bool at(const char* q) {
    switch (*q) {
      case '>': return true;
      case 'n': return starts(q, "name=\"");
      case 'c': return starts(q, "content=\"");
      default: return tag(q);
    }
  }
  BRINDLEMAP_BLOCK_INLINE static bool first(char c) {
    return c == '<' || c == '>' || c == 'n' || c == 'c';
  }
};
struct ValueKeys {
  BRINDLEMAP_BLOCK_INLINE static Mask filter(const char* p) {
    return tagfilter(p) | (load(p) == '"');
  }
  BRINDLEMAP_BLOCK_INLINE static Mask exact(const char* p) { return tags(p) | (load(p) == '"'); }
  BRINDLEMAP_BLOCK_INLINE static bool at(const char* q) { return *q == '"' || tag(q); }
  BRINDLEMAP_BLOCK_INLINE static bool first(char c) { return c == '<' || c == '"'; }
};

// The first position in [p, end) whose byte may begin a keyword of Keys, or end: for the last
// positions, whose keywords may need the next read.
template <typename Keys>
BRINDLEMAP_BLOCK_INLINE const char* decide(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (Keys::first(*p)) return p;
  }
  return end;
}

// The first position in [p, end) where a keyword of Keys starts, or may start with bytes of
// the next read; end when there is none. The vector code decides the positions that have the
// longest keyword's length before end, reading up to kPadding bytes past end (what lies there
// never decides anything); the few positions after them are left to the exact comparison of
// the caller whenever their first byte fits.
template <typename Keys>
BRINDLEMAP_BLOCK_INLINE const char* nextcandidate(const char* p, const char* end) {
  const char* const decided = end - p > static_cast<ptrdiff_t>(kLookahead) ? end - kLookahead : p;
  // Two blocks share one test while both start before decided: most blocks pass no filter.
  const char* const paired = decided - p > static_cast<ptrdiff_t>(kWidth) ? decided - kWidth : p;
  while (p < decided) {
    while (p < paired && !any(Keys::filter(p) | Keys::filter(p + kWidth))) p += 2 * kWidth;
    // Then each of the two (or the one left) on its own.
    const char* const next = p + 2 * kWidth;
    for (; p < next && p < decided; p += kWidth) {
      // Most blocks that pass hold one or two places that do: each is tested on its own. A
      // block of many (cut keywords one after another) is compared as a whole.
      uint32_t bits = bitsof(Keys::filter(p));
      if (const uint32_t two = bits & (bits - 1); (two & (two - 1)) != 0) {
        bits = bitsof(Keys::exact(p));
      }
      for (; bits != 0; bits &= bits - 1) {
        const char* const q = p + std::countr_zero(bits);
        if (q >= decided) return decide<Keys>(decided, end);
        if (Keys::at(q)) return q;
      }
    }
  }
  return decide<Keys>(decided, end);
}

}  // namespace brindlemap::keysearch
