// Decoding UTF-8 one character at a time.
#include "text/utf8.h"

namespace brindlemap {

// Converts between UTF-8 bytes and code points. decodeutf8 takes the number of following bytes and
// the top bits from the first byte, then shifts in six bits for each byte that follows.
// appendvalidutf8 steps through a text by the lengths it returns, which are at least 1, so the
// loop always moves on.
Utf8Char decodeutf8(std::string_view text, size_t pos) {
  unsigned char b = text[pos];
  if (b < 0x80) return {b, 1, true};
  size_t need;
  char32_t cp;
  // The bounds of the second byte exclude overlongs (E0, F0), surrogates (ED) and values past
  // U+10FFFF (F4) at the first byte where they show.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they go to the last branch with stray
  // continuation bytes and F5 to FF, one byte at a time.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= text.size()) return {0xFFFD, i, false};
    unsigned char c = text[pos + i];
    // The offending byte is not counted in i: E2 80 'x' returns length 2, and the 'x' is decoded
    // next as itself.
    if (c < lo || c > hi) return {0xFFFD, i, false};
    // The narrowed bounds apply to the second byte alone.
    lo = 0x80;
    hi = 0xBF;
    // For E2 80 94, cp goes from 0x2 to 0x80 to 0x2014.
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, i, true};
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
