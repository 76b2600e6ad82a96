// Searches of the body scanner's tokenizer: the next byte of a set, a tag's name in one word,
// and the '>' that ends a tag. They look at a block of kWidth bytes at a time, so a
// run of text, a long name or value costs a few instructions per block rather than per byte.
// Everything is inline: these are the tokenizer's inner loops, built into it for the processor
// at hand (see bodyscan.cpp).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "collect/keysearch.h"  // BRINDLEMAP_BLOCK_INLINE

namespace brindlemap::tagsearch {

inline bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Sixteen positions at a time: the width every x86-64 processor compares in one instruction,
// so the baseline build stays vector code (a wider block would be split into bytes there).
inline constexpr size_t kWidth = 16;

using Block = unsigned char __attribute__((vector_size(kWidth)));
using Mask = signed char __attribute__((vector_size(kWidth)));  // 0 or -1 per position

BRINDLEMAP_BLOCK_INLINE Block load(const char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

// One bit per position of m, the first position lowest.
BRINDLEMAP_BLOCK_INLINE unsigned bits(Mask m) {
#if defined(__SSE2__)
  using Bytes = char __attribute__((vector_size(kWidth)));
  Bytes h;
  std::memcpy(&h, &m, sizeof h);
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(h));
#else
  unsigned out = 0;
  for (unsigned i = 0; i < kWidth; ++i) out |= (m[i] != 0 ? 1u : 0u) << i;
  return out;
#endif
}

// Index of the first set position of m, kWidth when none is set.
BRINDLEMAP_BLOCK_INLINE unsigned firstset(Mask m) {
  const unsigned b = bits(m);
  return b == 0 ? kWidth : static_cast<unsigned>(std::countr_zero(b));
}

// The bytes of a window of 64 that a tag's reading turns on, one bit per byte: where a '<'
// may begin a tag, where a '>' may end one, and the quotes that may stand between.
struct Marks {
  uint64_t lt = 0, gt = 0, quote = 0;
  uint64_t namestop = 0;  // where a tag's name may stop: '>', '/' and the bytes up to ' '
};

inline constexpr size_t kSpan = 64;

// The '<' marks of the window at p.
BRINDLEMAP_BLOCK_INLINE uint64_t ltmarks(const char* p) {
  uint64_t lt = 0;
  for (unsigned k = 0; k < kSpan / kWidth; ++k) lt |= uint64_t{bits(load(p + kWidth * k) == '<')} << (kWidth * k);
  return lt;
}

// All the marks of the window at p, whose '<' marks are lt.
BRINDLEMAP_BLOCK_INLINE Marks marks(const char* p, uint64_t lt) {
  Marks m;
  m.lt = lt;
  for (unsigned k = 0; k < kSpan / kWidth; ++k) {
    const Block b = load(p + kWidth * k);
    m.gt |= uint64_t{bits(b == '>')} << (kWidth * k);
    m.quote |= uint64_t{bits((b == '"') | (b == '\''))} << (kWidth * k);
    m.namestop |= uint64_t{bits((b <= ' ') | (b == '/') | (b == '>'))} << (kWidth * k);
  }
  return m;
}

BRINDLEMAP_BLOCK_INLINE Marks marks(const char* p) { return marks(p, ltmarks(p)); }

template <char... Cs>
BRINDLEMAP_BLOCK_INLINE Mask oneof(Block b) {
  return ((b == static_cast<unsigned char>(Cs)) | ...);
}

// The positions of the block holding white space as space() reads it.
BRINDLEMAP_BLOCK_INLINE Mask spaces(Block b) { return oneof<' ', '\t', '\n', '\r', '\f'>(b); }

// What the searches below stop at, block by block and byte by byte alike.
struct Lt {
  BRINDLEMAP_BLOCK_INLINE static Mask block(Block b) { return b == '<'; }
  static bool byte(char c) { return c == '<'; }
};
struct Gt {
  BRINDLEMAP_BLOCK_INLINE static Mask block(Block b) { return b == '>'; }
  static bool byte(char c) { return c == '>'; }
};
// The end of a tag that has no quote before it, or the quote that may change where it ends.
struct GtOrQuote {
  BRINDLEMAP_BLOCK_INLINE static Mask block(Block b) { return oneof<'>', '"', '\''>(b); }
  static bool byte(char c) { return c == '>' || c == '"' || c == '\''; }
};
// Where a tag's own name stops (a '=' is part of it).
struct TagNameStop {
  BRINDLEMAP_BLOCK_INLINE static Mask block(Block b) { return oneof<'>', '/'>(b) | spaces(b); }
  static bool byte(char c) { return c == '>' || c == '/' || space(c); }
};
// The length of the tag name at offset at of the window at base whose marks are m, as
// TagNameStop ends it, for a name with no control byte: from the marks while the name ends in
// the window, else from the name's block (kWidth bytes can be read from base + at). A name
// with a control byte (which the marks stop at but which does not end a name) gives kWidth,
// as a name longer than a block does: the window's loop leaves both to the full reading.
BRINDLEMAP_BLOCK_INLINE unsigned namelength(const char* base, const Marks& m, size_t at) {
  const uint64_t stops = at >= kSpan ? 0 : m.namestop >> at;
  const unsigned n = stops != 0 ? static_cast<unsigned>(std::countr_zero(stops))
                                : firstset(TagNameStop::block(load(base + at)) |
                                           (load(base + at) < ' '));
  if (n == kWidth) return n;
  const unsigned char c = static_cast<unsigned char>(base[at + n]);
  // Of the bytes below ' ', only tab, line feed, form feed and carriage return are space.
  return c >= ' ' || ((0x3600u >> c) & 1) != 0 ? n : kWidth;
}

// Where an attribute's name stops.
struct NameStop {
  BRINDLEMAP_BLOCK_INLINE static Mask block(Block b) { return oneof<'>', '/', '='>(b) | spaces(b); }
  static bool byte(char c) { return c == '>' || c == '/' || c == '=' || space(c); }
};
// Where an unquoted value stops.
struct ValueStop {
  BRINDLEMAP_BLOCK_INLINE static Mask block(Block b) { return (b == '>') | spaces(b); }
  static bool byte(char c) { return c == '>' || space(c); }
};
template <char C>
struct Byte {
  BRINDLEMAP_BLOCK_INLINE static Mask block(Block b) { return b == static_cast<unsigned char>(C); }
  static bool byte(char c) { return c == C; }
};

// The first byte of [p, end) that Set stops at, or end. Reads only inside [p, end).
template <typename Set>
BRINDLEMAP_BLOCK_INLINE const char* find(const char* p, const char* end) {
  for (; end - p >= static_cast<ptrdiff_t>(kWidth); p += kWidth) {
    const unsigned i = firstset(Set::block(load(p)));
    if (i != kWidth) return p + i;
  }
  for (; p < end; ++p) {
    if (Set::byte(*p)) return p;
  }
  return end;
}

// As find, for runs that are often only a few bytes long (names and values inside a tag): the
// first bytes are looked at one by one.
template <typename Set>
BRINDLEMAP_BLOCK_INLINE const char* findnear(const char* p, const char* end) {
  for (const char* near = end - p > 4 ? p + 4 : end; p < near; ++p) {
    if (Set::byte(*p)) return p;
  }
  return find<Set>(p, end);
}

// The top bit of each byte of x that ends a tag's name, as TagNameStop reads it.
inline uint64_t namestops(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  auto zero = [](uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); };
  uint64_t stops = zero(x ^ ('/' * kOnes)) | zero(x ^ ('>' * kOnes));
  for (char c : {' ', '\t', '\n', '\r', '\f'}) stops |= zero(x ^ (static_cast<uint64_t>(c) * kOnes));
  return stops;
}

// x with the letters A-Z of its bytes made lower case.
inline uint64_t lowerword(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const uint64_t seven = x & ~kHigh;
  const uint64_t atleasta = seven + (0x80 - 'A') * kOnes;
  const uint64_t abovez = seven + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t upper = (atleasta ^ abovez) & ~x & kHigh;
  return x | (upper >> 2);
}

// Where the search for a tag's '>' stands between two pieces: the states of a browser's
// reading of names and values, which the scanner's reading of attributes mirrors so that both
// find the same '>'.
enum class TagScan : uint8_t {
  kTagName, kBeforeName, kName, kAfterName, kBeforeValue, kUnquoted, kDouble, kSingle
};

// Goes on looking for the '>' that ends a tag, from the state the last piece left. Returns
// it, or null (state updated) when the piece ends first. Each state goes straight to the next
// (a jump from each state's own place is foreseen far better than one shared dispatch), and
// the states that pass over a run of bytes search for the run's end a block at a time.
BRINDLEMAP_BLOCK_INLINE const char* tagend(const char* p, const char* end, TagScan& st) {
  char c;
  switch (st) {
    case TagScan::kTagName: goto tagname;
    case TagScan::kBeforeName: goto beforename;
    case TagScan::kName: goto name;
    case TagScan::kAfterName: goto aftername;
    case TagScan::kBeforeValue: goto beforevalue;
    case TagScan::kUnquoted: goto unquoted;
    case TagScan::kDouble: goto doublequoted;
    case TagScan::kSingle: goto singlequoted;
  }
tagname:
  p = findnear<TagNameStop>(p, end);
  if (p == end) return st = TagScan::kTagName, nullptr;
  if (*p == '>') return p;
  ++p;
beforename:
  for (;; ++p) {
    if (p == end) return st = TagScan::kBeforeName, nullptr;
    if (*p == '>') return p;
    if (!space(*p) && *p != '/') break;
  }
  ++p;  // a first '=' belongs to the name
name:
  p = findnear<NameStop>(p, end);
  if (p == end) return st = TagScan::kName, nullptr;
  c = *p++;
  if (c == '>') return p - 1;
  if (c == '=') goto beforevalue;
  if (c == '/') goto beforename;
aftername:
  if (p == end) return st = TagScan::kAfterName, nullptr;
  c = *p++;
  if (c == '>') return p - 1;
  if (c == '=') goto beforevalue;
  if (c == '/') goto beforename;
  if (!space(c)) goto name;
  goto aftername;
beforevalue:
  if (p == end) return st = TagScan::kBeforeValue, nullptr;
  c = *p++;
  if (c == '>') return p - 1;
  if (c == '"') goto doublequoted;
  if (c == '\'') goto singlequoted;
  if (space(c)) goto beforevalue;
unquoted:
  p = findnear<ValueStop>(p, end);
  if (p == end) return st = TagScan::kUnquoted, nullptr;
  if (*p == '>') return p;
  ++p;
  goto beforename;
doublequoted:
  p = findnear<Byte<'"'>>(p, end);
  if (p == end) return st = TagScan::kDouble, nullptr;
  ++p;
  goto beforename;
singlequoted:
  p = findnear<Byte<'\''>>(p, end);
  if (p == end) return st = TagScan::kSingle, nullptr;
  ++p;
  goto beforename;
}

// Whether the quote at q opens a value, where tagend's search stands at kBeforeName at p and
// no quote or '>' lies in [p, q): it does when a name and its '=' lead to it, that is, when
// '=' is right before it, no other '=' comes after p (else a value may hold the quote), and
// the last byte before the '=' but white space is one of a name (not a '/', after which the
// '=' would begin a name). With wide, kWidth bytes can be read from p.
BRINDLEMAP_BLOCK_INLINE bool opensvalue(const char* p, const char* q, bool wide) {
  if (q - p < 2 || q[-1] != '=') return false;
  const char* const equals = q - 1;
  const size_t before = static_cast<size_t>(equals - p);
  if (wide && before <= kWidth) {
    // Most names are short: one block holds them.
    if ((bits(load(p) == '=') & ((1u << before) - 1)) != 0) return false;
  } else if (find<Byte<'='>>(p, equals) != equals) {
    return false;
  }
  const char* r = equals;
  while (r > p && space(r[-1])) --r;
  return r > p && r[-1] != '/';
}

// As tagend, from quote to quote: only a quote can keep a '>' from ending a tag, so the search
// goes from one quote to the next a block at a time. Whether a quote opens a value is decided
// from the bytes before it for values written as most are (opensvalue), else by tagend's walk
// up to it.
inline const char* hoptagend(const char* p, const char* end, TagScan& st) {
  for (;;) {
    if (st == TagScan::kDouble || st == TagScan::kSingle) {
      const char* close = st == TagScan::kDouble ? find<Byte<'"'>>(p, end)
                                                 : find<Byte<'\''>>(p, end);
      if (close == end) return nullptr;
      p = close + 1;
      st = TagScan::kBeforeName;
    }
    // A tag with no quote for a while (or none at all) is left to the walk from here on, so
    // that it is not read twice.
    const char* const ahead = end - p > 512 ? p + 512 : end;
    const char* q = find<GtOrQuote>(p, ahead);
    if (q == ahead) return tagend(p, end, st);
    if (*q == '>') return q;
    if (st == TagScan::kBeforeName && opensvalue(p, q, end - p >= static_cast<ptrdiff_t>(kWidth))) {
      st = *q == '"' ? TagScan::kDouble : TagScan::kSingle;
    } else {
      tagend(p, q + 1, st);  // no '>' before q: only the state after q
    }
    p = q + 1;
  }
}

// The '>' that ends a tag whose name ends at p (tagend's search from kBeforeName): the first
// '>' when no quote comes before it, as no state but a quoted value's passes over a '>'.
BRINDLEMAP_BLOCK_INLINE const char* tagendfrom(const char* p, const char* end) {
  const char* q = find<GtOrQuote>(p, end);
  if (q == end) return nullptr;
  if (*q == '>') return q;
  TagScan st = TagScan::kBeforeName;
  return tagend(p, end, st);
}

// The '>' that ends a tag whose name ends at *from, found through the marks m of the window of
// kSpan bytes at base that holds it (kSpan + kWidth bytes can be read from base): the first
// '>' with no quote before it, or after quoted values written as most are (opensvalue). Null
// when the tag does not end in the window that way, *from then moved past the values read:
// from there tagend's search (at kBeforeName) decides. From each value's end, as from the
// name's, the search is where tagend's kBeforeName is.
BRINDLEMAP_BLOCK_INLINE const char* windowtagend(const char* base, const Marks& m,
                                                 const char** from) {
  for (const char*& pos = *from;;) {
    const size_t at = static_cast<size_t>(pos - base);
    if (at >= kSpan) return nullptr;
    const uint64_t ahead = ~uint64_t{0} << at;
    const uint64_t gts = m.gt & ahead;
    const uint64_t quotes = m.quote & ahead;
    if (gts == 0) return nullptr;
    if ((quotes & ((gts & -gts) - 1)) == 0) return base + std::countr_zero(gts);
    const char* const q = base + std::countr_zero(quotes);
    if (!opensvalue(pos, q, true)) return nullptr;
    const size_t open = static_cast<size_t>(q - base);
    uint64_t rest = open + 1 >= kSpan ? 0 : m.quote & (~uint64_t{0} << (open + 1));
    while (rest != 0 && base[std::countr_zero(rest)] != *q) rest &= rest - 1;
    if (rest == 0) return nullptr;
    pos = base + std::countr_zero(rest) + 1;
  }
}

}  // namespace brindlemap::tagsearch
