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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/utf8.h"

namespace brindlemap {

// Whether b is a small ASCII letter or a digit: a byte of a word that needs no folding.
inline bool foldedbyte(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'); }

// The end of the run of foldedbyte()s in text from i on.
inline size_t foldedrun(std::string_view text, size_t i) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: the run's end is then found by its bit, not by a branch on every
  // byte that mispredicts at the end of each word.
  const __m128i letters = _mm_set1_epi8(static_cast<char>('a' + 128));
  const __m128i digits = _mm_set1_epi8(static_cast<char>('0' + 128));
  const __m128i letterend = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i digitend = _mm_set1_epi8(static_cast<char>(-128 + 10));
  while (i + 16 <= text.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // b - lo below n, unsigned, as a signed compare of b - lo - 128 with n - 128.
    const __m128i in = _mm_or_si128(_mm_cmplt_epi8(_mm_sub_epi8(v, letters), letterend),
                                    _mm_cmplt_epi8(_mm_sub_epi8(v, digits), digitend));
    const unsigned out = ~static_cast<unsigned>(_mm_movemask_epi8(in)) & 0xFFFF;
    if (out != 0) return i + std::countr_zero(out);
    i += 16;
  }
#endif
  while (i < text.size() && foldedbyte(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

template <typename Word>
size_t foldwords(std::string_view text, Word&& word) {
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
    if (current.empty() && foldedbyte(b)) {
      // Most words are already folded: a run of small letters and digits that an ASCII byte
      // other than a capital ends is a word as it stands, handed on without a copy.
      const size_t end = foldedrun(text, i + 1);
      const unsigned char next = end < text.size() ? static_cast<unsigned char>(text[end]) : 0;
      if (next < 0x80 && !(next >= 'A' && next <= 'Z')) {
        word(text.substr(i, end - i));
        ++count;
      } else {
        current.append(text.substr(i, end - i));
      }
      i = end;
      continue;
    }
    if (b < 0x80) {
      ++i;
      if (foldedbyte(b)) {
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

}  // namespace brindlemap
