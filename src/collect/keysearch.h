// Keyword search for the metadata scanner: the next place where a keyword may start.
//
// The search looks at 16 positions at a time. A cheap filter first looks at two bytes per
// position (a keyword's first byte followed by its second); only a block that passes it is
// compared with the whole keywords. So runs of cut keywords cost no more than plain text, and a
// keyword is found without leaving the vector code. GCC and Clang vector types keep this
// portable. Everything here is inline: it is the scanner's inner loop.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brindlemap::keysearch {

// The longest keyword, content=", less its last byte: what may wait for the next read.
inline constexpr size_t kLookahead = 8;
// The search reads up to this many bytes past the data.
inline constexpr size_t kPadding = 16;

using Block = unsigned char __attribute__((vector_size(16)));
using Mask = signed char __attribute__((vector_size(16)));  // 0 or -1 per position

inline Block load(const char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

inline bool any(Mask m) {
  uint64_t half[2];
  std::memcpy(half, &m, sizeof half);
  return (half[0] | half[1]) != 0;
}

// Index of the first set position of m, 16 when none is set.
inline unsigned firstset(Mask m) {
  uint64_t half[2];
  std::memcpy(half, &m, sizeof half);
  for (unsigned i = 0; i < 2; ++i) {
    if (half[i] != 0) {
      unsigned bit = std::endian::native == std::endian::little ? std::countr_zero(half[i])
                                                                : std::countl_zero(half[i]);
      return 8 * i + bit / 8;
    }
  }
  return 16;
}

// The positions of [p, p + 16) where the keyword w starts; reads N - 2 bytes past the block.
template <size_t N>
inline Mask word(const char* p, const char (&w)[N]) {
  Mask m = load(p) == static_cast<unsigned char>(w[0]);
  for (size_t k = 1; k + 1 < N; ++k) m &= load(p + k) == static_cast<unsigned char>(w[k]);
  return m;
}

inline Mask pair(const char* p, char a, char b) {
  return (load(p) == static_cast<unsigned char>(a)) &
         (load(p + 1) == static_cast<unsigned char>(b));
}

inline Mask tagfilter(const char* p) {
  return pair(p, '<', 't') | pair(p, '<', 'm');
}

inline Mask tags(const char* p) {
  return word(p, "<title>") | word(p, "<meta");
}

// The keywords of each condition of the scanner: filter, exact test, and possible first bytes.
struct InitialKeys {
  static Mask filter(const char* p) { return tagfilter(p); }
  static Mask exact(const char* p) { return tags(p); }
  static bool first(char c) { return c == '<'; }
};
struct TitleKeys {
  static Mask filter(const char* p) { return tagfilter(p) | pair(p, '<', '/'); }
  static Mask exact(const char* p) { return tags(p) | word(p, "</title>"); }
  static bool first(char c) { return c == '<'; }
};
struct MetaKeys {
  static Mask filter(const char* p) {
    return tagfilter(p) | (load(p) == '>') | pair(p, 'n', 'a') | pair(p, 'c', 'o');
  }
  static Mask exact(const char* p) {
    return tags(p) | (load(p) == '>') | word(p, "name=\"") | word(p, "content=\"");
  }
  static bool first(char c) { return c == '<' || c == '>' || c == 'n' || c == 'c'; }
};
struct ValueKeys {
  static Mask filter(const char* p) { return tagfilter(p) | (load(p) == '"'); }
  static Mask exact(const char* p) { return tags(p) | (load(p) == '"'); }
  static bool first(char c) { return c == '<' || c == '"'; }
};

// The first position in [p, end) where a keyword of Keys starts, or may start with bytes of
// the next read; end when there is none. The vector code decides the positions that have the
// longest keyword's length before end, reading up to kPadding bytes past end (what lies there
// never decides anything); the few positions after them are left to the exact comparison of
// the caller whenever their first byte fits.
template <typename Keys>
inline const char* nextcandidate(const char* p, const char* end) {
  const char* const decided = end - p > static_cast<ptrdiff_t>(kLookahead) ? end - kLookahead : p;
  for (; p < decided; p += 16) {
    if (!any(Keys::filter(p))) continue;
    unsigned i = firstset(Keys::exact(p));
    if (i == 16) continue;
    if (p + i < decided) return p + i;
    break;
  }
  for (p = decided; p < end; ++p) {
    if (Keys::first(*p)) return p;
  }
  return end;
}

}  // namespace brindlemap::keysearch
