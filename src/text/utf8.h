// Decoding UTF-8 one character at a time, with the standard's rule for ill-formed sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brindlemap {

struct Utf8Char {
  char32_t cp;    // the code point; U+FFFD when !valid
  size_t length;  // bytes read, at least 1 (at most 4)
  bool valid;     // false for an ill-formed sequence
};

// Returns the character that begins at text[pos] (pos < text.size()). Well-formed UTF-8 only:
// overlong forms, surrogates and values past U+10FFFF are ill-formed. An ill-formed sequence
// has the length of its maximal subpart (the longest start of a well-formed sequence, at least
// one byte), so the caller writes one U+FFFD for each, as the Unicode standard recommends and
// as Python's and browsers' decoders do.
Utf8Char decodeutf8(std::string_view text, size_t pos);

// Appends text with each ill-formed sequence (as decodeutf8 delimits it) written as U+FFFD and
// every well-formed one copied: the result is valid UTF-8.
void appendvalidutf8(std::string& out, std::string_view text);

// Appends the UTF-8 form of cp (a scalar value: not a surrogate, at most U+10FFFF).
void appendutf8(std::string& out, char32_t cp);

}  // namespace brindlemap
