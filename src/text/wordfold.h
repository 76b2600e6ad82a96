// Words of a text for the search index: where they begin and end, and their folded form.
//
// A word is a run of letters, digits and combining marks; a Chinese or Japanese ideograph or
// kana is a word of its own. Folding removes the marks (accents) and the letter case, so "École"
// and "ecole" are the same word. The search script folds what a reader types the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindlemap {

// Calls word(folded) for each word of text (UTF-8; ill-formed bytes separate words), in order;
// folded is valid only during the call. Returns the number of words.
template <typename Word>
size_t foldwords(std::string_view text, Word&& word);
// The same words as foldwords, for a caller that folds ASCII itself: calls ascii(p, n) for a word
// of n ASCII letters and digits at p (folded, each byte is itself | 0x20), and word(folded) as
// foldwords does for every other word, in text's order. p is in text or in a copy of its end
// valid during the call, and the eight bytes from p may be read whatever n is. Returns the
// number of words.
template <typename Ascii, typename Word>
size_t splitwords(std::string_view text, Ascii&& ascii, Word&& word);
// The same words again, found a character at a time: what splitwords does inside a run that
// holds bytes beyond ASCII, and the plain model the faster paths are tested against.
template <typename Word>
size_t foldwordsbychar(std::string_view text, Word&& word);

// The class of a code point from 0x80 on: 0 between words, 1 inside one, 2 a word by itself.
int wordclass(char32_t cp);
// Appends the folded form of cp (a character inside a word) to out.
void appendfolded(std::string& out, char32_t cp);
// Returns text's words folded and joined by single spaces.
std::string foldedwords(std::string_view text);
// Returns the joined forms of text's hyphenated and slashed words, folded and joined by single
// spaces: "f-string", "PL/pgSQL" and "from_str" are also written, or typed, "fstring",
// "plpgsql" and "fromstr". A
// joined word is two or three words with a '-', '/' or '_' between each and nothing else, in
// a run of text between white space or characters outside words, apart from punctuation at
// the run's ends.
std::string joinedwords(std::string_view text);

// The generated tables (wordfold_table.cpp).
struct WordRun {
  char32_t start;  // the first code point of a run of one class
  uint8_t kind;    // wordclass's value for the run
};
struct WordFold {
  char32_t cp;
  const char* folded;  // UTF-8, possibly empty (a mark)
};
extern const WordRun kWordRuns[];
extern const size_t kWordRunCount;
extern const WordFold kWordFolds[];
extern const size_t kWordFoldCount;

}  // namespace brindlemap

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/utf8.h"

namespace brindlemap {

namespace wordscan {

// Which of 64 bytes are inside words (ASCII letters and digits, and every byte from 0x80 on,
// which the runs holding them sort out a character at a time) and which are from 0x80 on.
struct Block {
  uint64_t word;
  uint64_t high;
};

inline __attribute__((always_inline)) Block classify(const char* p) {
  Block b{0, 0};
#if defined(__SSE2__)
  const __m128i caseless = _mm_set1_epi8(0x20);
  const __m128i letters = _mm_set1_epi8(static_cast<char>('a' + 128));
  const __m128i digits = _mm_set1_epi8(static_cast<char>('0' + 128));
  const __m128i letterend = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i digitend = _mm_set1_epi8(static_cast<char>(-128 + 10));
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // A capital | 0x20 is its small letter, and no other byte lands among the small letters;
    // b - lo below n, unsigned, as a signed compare of b - lo - 128 with n - 128.
    const __m128i letter =
        _mm_cmplt_epi8(_mm_sub_epi8(_mm_or_si128(v, caseless), letters), letterend);
    const __m128i digit = _mm_cmplt_epi8(_mm_sub_epi8(v, digits), digitend);
    const uint64_t high = static_cast<uint32_t>(_mm_movemask_epi8(v));
    b.word |= (static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(letter, digit))) | high)
              << (16 * k);
    b.high |= high << (16 * k);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    const unsigned char low = c | 0x20;
    const bool high = c >= 0x80;
    b.word |= uint64_t((low >= 'a' && low <= 'z') || (c >= '0' && c <= '9') || high) << i;
    b.high |= uint64_t(high) << i;
  }
#endif
  return b;
}

// The bits below n (at most 63).
inline uint64_t below(size_t n) { return (uint64_t(1) << n) - 1; }

}  // namespace wordscan

template <typename Word>
size_t foldwordsbychar(std::string_view text, Word&& word) {
  std::string current;
  size_t count = 0;
  auto finish = [&] {
    if (current.empty()) return;
    word(std::string_view(current));
    current.clear();
    ++count;
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
        current += static_cast<char>(b);
      } else if (b >= 'A' && b <= 'Z') {
        current += static_cast<char>(b + ('a' - 'A'));
      } else {
        finish();
      }
      continue;
    }
    const Utf8Char c = decodeutf8(text, i);
    i += c.length;
    const int kind = c.valid ? wordclass(c.cp) : 0;
    if (kind == 1) {
      appendfolded(current, c.cp);
    } else {
      finish();
      if (kind == 2) {
        appendfolded(current, c.cp);
        finish();
      }
    }
  }
  finish();
  return count;
}

namespace wordscan {

// foldwordsbychar, kept out of splitwords' loop: most text has no byte beyond ASCII.
template <typename Word>
__attribute__((noinline)) size_t bychar(std::string_view text, Word& word) {
  return foldwordsbychar(text, word);
}

}  // namespace wordscan

// Inside its caller, whose own code for ASCII words it calls in its loop.
template <typename Ascii, typename Word>
inline __attribute__((always_inline)) size_t splitwords(std::string_view text, Ascii&& ascii,
                                                        Word&& word) {
  // An ASCII byte other than a letter or a digit ends a word whatever came before, and no
  // ill-formed sequence takes one in (decodeutf8), so the text falls apart into runs of
  // letters, digits and bytes from 0x80 on whose words are found one run at a time. The runs
  // are found 64 bytes at a time by the bits of their starts and ends; a run of ASCII alone is
  // a word as it stands, and only the others are read a character at a time.
  const char* const data = text.data();
  const size_t n = text.size();
  // The blocks from `last` on are read from a copy padded with zeros (which are between words),
  // far enough from the end that eight bytes can be read from any run that starts before it.
  const size_t last = n < 72 ? 0 : n - 8 - (n - 8) % 64;
  char tail[136] = {};
  if (n > last) std::memcpy(tail, data + last, n - last);
  size_t count = 0;
  bool inside = false;  // a run goes on from an earlier block
  bool insidehigh = false;
  size_t start = 0;
  const char* startp = nullptr;
  // Up to n itself, so that a run that ends the text ends in a block of its own.
  for (size_t base = 0; base <= n; base += 64) {
    const char* const block = base < last ? data + base : tail + (base - last);
    const wordscan::Block b = wordscan::classify(block);
    const uint64_t before = (b.word << 1) | uint64_t(inside);
    uint64_t starts = b.word & ~before;
    uint64_t ends = ~b.word & before;
    if (inside && ends == 0) {
      insidehigh |= b.high != 0;
      continue;
    }
    bool pending = inside;
    inside = false;
    for (;;) {
      size_t from, first;  // where the run starts, and its first byte in this block
      const char* p;
      bool high;
      if (pending) {
        pending = false;
        from = start;
        p = startp;
        high = insidehigh;
        first = 0;
      } else {
        if (starts == 0) break;
        first = static_cast<size_t>(std::countr_zero(starts));
        starts &= starts - 1;
        from = base + first;
        p = block + first;
        high = false;
      }
      if (ends == 0) {
        // The block's last run goes on into the next.
        inside = true;
        start = from;
        startp = p;
        insidehigh = high || (b.high >> first) != 0;
        break;
      }
      const size_t e = static_cast<size_t>(std::countr_zero(ends));
      ends &= ends - 1;
      high = high || (b.high != 0 && ((b.high >> first) & wordscan::below(e - first)) != 0);
      if (!high) {
        ascii(p, base + e - from);
        ++count;
      } else {
        count += wordscan::bychar(text.substr(from, base + e - from), word);
      }
    }
  }
  return count;
}

template <typename Word>
size_t foldwords(std::string_view text, Word&& word) {
  std::string lowered;
  return splitwords(
      text,
      [&](const char* p, size_t size) {
        // Most words are folded already and are handed on as they stand.
        size_t i = 0;
        while (i < size && (p[i] & 0x20) != 0) ++i;
        if (i == size) {
          word(std::string_view(p, size));
          return;
        }
        lowered.assign(p, size);
        for (char& c : lowered) c = static_cast<char>(c | 0x20);
        word(std::string_view(lowered));
      },
      word);
}

}  // namespace brindlemap
