// Decoding UTF-8 one character at a time, and checking it as it comes.
#include "text/utf8.h"

#include <cstring>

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

void Utf8Check::add(const char* p, size_t n) {
  if (!ok_) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
  const unsigned char* const end = s + n;
  while (s < end) {
    if (need_ > 0) {
      if (*s < lo_ || *s > hi_) {
        ok_ = false;
        return;
      }
      lo_ = 0x80;
      hi_ = 0xBF;
      --need_;
      ++s;
      continue;
    }
    // Most documents are nearly all ASCII: 32 and then eight bytes at a time while no high
    // bit is set.
    while (end - s >= 32) {
      uint64_t words[4];
      std::memcpy(words, s, 32);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) break;
      s += 32;
    }
    while (end - s >= 8) {
      uint64_t word;
      std::memcpy(&word, s, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      s += 8;
    }
    if (s == end) break;
    const Utf8Lead lead = utf8lead(*s++);
    if (!lead.ok) {
      ok_ = false;
      return;
    }
    need_ = lead.need;
    lo_ = lead.lo;
    hi_ = lead.hi;
  }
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
