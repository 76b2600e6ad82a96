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

#include "text/utf8.h"

namespace brindlemap {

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
  auto lower = [](unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (current.empty() && lower(b)) {
      // Most words are already folded: a run of small letters and digits that an ASCII byte
      // other than a capital ends is a word as it stands, handed on without a copy.
      size_t end = i + 1;
      while (end < text.size() && lower(static_cast<unsigned char>(text[end]))) ++end;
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

}  // namespace brindlemap
