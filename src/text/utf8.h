// Decoding UTF-8 one character at a time, with the standard's rule for ill-formed sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindlemap {

struct Utf8Char {
  char32_t cp;    // the code point; U+FFFD when !valid
  size_t length;  // bytes read, at least 1 (at most 4)
  bool valid;     // false for an ill-formed sequence
};

// What the first byte of a sequence asks of the bytes after it: need continuation bytes, the
// first of them in [lo, hi] and any others in [0x80, 0xBF]. The bounds of the second byte
// exclude overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4) at the first
// byte where they show. ok is false for a byte that begins no well-formed sequence; an ASCII
// byte needs nothing.
struct Utf8Lead {
  bool ok;
  uint8_t need;
  uint8_t lo, hi;
};

constexpr Utf8Lead utf8lead(unsigned char b) {
  if (b < 0x80) return {true, 0, 0x80, 0xBF};
  if (b >= 0xC2 && b <= 0xDF) return {true, 1, 0x80, 0xBF};
  if (b >= 0xE0 && b <= 0xEF) {
    return {true, 2, static_cast<uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
            static_cast<uint8_t>(b == 0xED ? 0x9F : 0xBF)};
  }
  if (b >= 0xF0 && b <= 0xF4) {
    return {true, 3, static_cast<uint8_t>(b == 0xF0 ? 0x90 : 0x80),
            static_cast<uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
  }
  return {false, 0, 0, 0};
}

// Returns the character that begins at text[pos] (pos < text.size()). Well-formed UTF-8 only:
// overlong forms, surrogates and values past U+10FFFF are ill-formed. An ill-formed sequence
// has the length of its maximal subpart (the longest start of a well-formed sequence, at least
// one byte), so the caller writes one U+FFFD for each, as the Unicode standard recommends and
// as Python's and browsers' decoders do.
Utf8Char decodeutf8(std::string_view text, size_t pos);

// Appends text with each ill-formed sequence (as decodeutf8 delimits it) written as U+FFFD and
// every well-formed one copied: the result is valid UTF-8.
void appendvalidutf8(std::string& out, std::string_view text);

// Checks bytes for well-formed UTF-8 (as decodeutf8 reads it) as they come, piece after
// piece; a sequence may be cut between two pieces. Calling sequence: add(...) for each piece,
// then valid() at the end.
class Utf8Check {
 public:
  void add(const char* p, size_t n);
  bool valid() const { return ok_ && need_ == 0; }  // everything added so far is well formed
  void reset() { *this = Utf8Check(); }

 private:
  bool ok_ = true;
  uint8_t need_ = 0;               // continuation bytes still due
  uint8_t lo_ = 0x80, hi_ = 0xBF;  // bounds of the next continuation byte
};

// Appends the UTF-8 form of cp (a scalar value: not a surrogate, at most U+10FFFF).
void appendutf8(std::string& out, char32_t cp);

}  // namespace brindlemap
