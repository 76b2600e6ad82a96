// Escaping texts for HTML, keeping the character references an author wrote on purpose, and
// reading markup back as plain text.
#include "text/htmltext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/htmlentities.h"
#include "text/utf8.h"

namespace brindlemap {

namespace {

bool isdigit(char c) { return c >= '0' && c <= '9'; }
bool isalnum(char c) { return isdigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hexvalue(char c) {
  if (isdigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code points a numeric reference may name without a parse error.
bool referable(uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0C;
  return cp < 0x7F || cp > 0x9F;
}

// A reference at the start of text: its length (0 when there is none) and, when asked for,
// what it stands for as UTF-8.
size_t numericlength(std::string_view text, std::string* value) {
  // text begins with "&#".
  size_t i = 2;
  int base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  size_t first = i;
  uint32_t cp = 0;
  for (; i < text.size(); ++i) {
    int d = base == 16 ? hexvalue(text[i]) : (isdigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) break;
    // Saturate: any value past U+10FFFF is as invalid as the largest one.
    cp = std::min<uint32_t>(cp * base + d, 0x110000);
  }
  if (i == first || i == text.size() || text[i] != ';' || !referable(cp)) return 0;
  if (value != nullptr) appendutf8(*value, static_cast<char32_t>(cp));
  return i + 1;
}

size_t namedlength(std::string_view text, std::string* value) {
  // text begins with '&' and a letter or digit.
  size_t i = 1;
  while (i < text.size() && isalnum(text[i])) ++i;
  if (i == text.size() || text[i] != ';') return 0;
  const std::string_view name = text.substr(1, i - 1);
  auto names = namedreferences();
  // The few names that text escapes most are tried before the search of the whole table.
  static const std::array<size_t, 5> kCommon = [&names] {
    std::array<size_t, 5> at{};
    const std::string_view common[] = {"amp", "lt", "gt", "quot", "nbsp"};
    for (size_t k = 0; k < at.size(); ++k) {
      at[k] = static_cast<size_t>(
          std::lower_bound(names.begin(), names.end(), common[k]) - names.begin());
    }
    return at;
  }();
  size_t found = names.size();
  for (size_t k : kCommon) {
    if (k < names.size() && names[k] == name) found = k;
  }
  if (found == names.size()) {
    auto it = std::lower_bound(names.begin(), names.end(), name);
    if (it == names.end() || *it != name) return 0;
    found = static_cast<size_t>(it - names.begin());
  }
  if (value != nullptr) value->append(namedreferencevalues()[found]);
  return i + 1;
}

size_t referencelength(std::string_view text, std::string* value) {
  if (text.size() < 3 || text[0] != '&') return 0;
  if (text[1] == '#') return numericlength(text, value);
  return isalnum(text[1]) ? namedlength(text, value) : 0;
}

// The bytes that appendhtmltext and appendhtmlescaped write as something else.
bool special(char c) {
  return c == '&' || c == '<' || c == '>' || c == '"';
}

const char* entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return "&quot;";
  }
}

// Where the tag that text[at] ('<') begins ends, one past its '>' (text.size() when it runs to
// the end); at itself when the '<' begins no tag and is a character of the text, as an HTML
// parser reads it: a tag begins with a letter, "/", "!" or "?".
size_t tagend(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return at;
  const char c = text[at + 1];
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (!letter && c != '/' && c != '!' && c != '?') return at;
  const size_t close = text.find('>', at + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

// What a numeric reference in text stands for, the way a browser reads it; its length in
// *length (0 when "&#" begins none).
char32_t lenientnumeric(std::string_view text, size_t* length) {
  size_t i = 2;
  int base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  const size_t first = i;
  uint32_t cp = 0;
  for (; i < text.size(); ++i) {
    int d = base == 16 ? hexvalue(text[i]) : (isdigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) break;
    cp = std::min<uint32_t>(cp * base + d, 0x110000);
  }
  if (i == first) {
    *length = 0;
    return 0;
  }
  if (i < text.size() && text[i] == ';') ++i;
  *length = i;
  static constexpr char16_t kWindows[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (cp >= 0x80 && cp <= 0x9F) cp = kWindows[cp - 0x80];
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F)) {
    return 0xFFFD;
  }
  return static_cast<char32_t>(cp);
}

// One bit (the top one) in each byte of a word where x has a zero byte.
uint64_t zerobytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The top bit of each of the eight bytes at p (and a ninth after them, read for the last) that
// ends a run of appendfoldedtext: a control character, '&', DEL, or a space that another space
// or control character follows. Bytes are numbered from the low end.
uint64_t foldstops(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t x;
  std::memcpy(&x, p, 8);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  // Bytes below 0x20: neither their own top bit nor that of their low seven bits plus 0x60.
  const uint64_t control = ~(((x & ~kHigh) + 0x60 * kOnes) | x) & kHigh;
  const uint64_t spaces = zerobytes(x ^ (0x20 * kOnes));
  const uint64_t others = zerobytes(x ^ ('&' * kOnes)) | zerobytes(x ^ (0x7F * kOnes));
  const unsigned char ninth = static_cast<unsigned char>(p[8]);
  const uint64_t after = ((spaces | control) >> 8) | (ninth <= 0x20 ? uint64_t{0x80} << 56 : 0);
  return control | others | (spaces & after);
}

#if defined(__SSE2__)
using Bytes = unsigned char __attribute__((vector_size(16)));
using Chars = char __attribute__((vector_size(16)));

// foldstops for the sixteen bytes at p (and a seventeenth after them), a bit for each byte, on
// the byte-mask instruction every x86-64 processor has.
unsigned foldstops16(const char* p) {
  Bytes x, next;
  std::memcpy(&x, p, sizeof x);
  std::memcpy(&next, p + 1, sizeof next);
  const auto control = [](Bytes b) { return (b & 0xE0) == 0; };
  const auto stops = control(x) | (x == '&') | (x == 0x7F) |
                     ((x == ' ') & (control(next) | (next == ' ')));
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars>(stops)));
}
#endif

bool foldable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

void appendfoldedtext(std::string& out, std::string_view text) {
  bool spaced = out.empty() || out.back() == ' ';
  std::string decoded;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (foldable(text[i])) {
      if (!spaced) out += ' ';
      spaced = true;
      ++i;
      continue;
    }
    if (c == '&' && i + 2 < text.size()) {
      size_t n = 0;
      if (text[i + 1] == '#') {
        const char32_t cp = lenientnumeric(text.substr(i), &n);
        if (n > 0) {
          if (cp >= 0x20 && cp != 0x7F) {
            appendutf8(out, cp);
            spaced = false;
          } else if (foldable(static_cast<char>(cp))) {
            if (!spaced) out += ' ';
            spaced = true;
          }
          i += n;
          continue;
        }
      } else if (isalnum(text[i + 1])) {
        decoded.clear();
        n = namedlength(text.substr(i), &decoded);
        if (n > 0) {
          out += decoded;
          spaced = false;
          i += n;
          continue;
        }
      }
    }
    if (c < 0x20 || c == 0x7F) {
      ++i;
      continue;
    }
    // A run of ordinary bytes, single spaces between words included, goes in one append.
    size_t j = i + 1;
    bool stopped = false;
#if defined(__SSE2__)
    for (; j + 16 < text.size(); j += 16) {
      const unsigned stop = foldstops16(text.data() + j);
      if (stop != 0) {
        j += static_cast<size_t>(std::countr_zero(stop));
        stopped = true;
        break;
      }
    }
#endif
    while (!stopped && j + 8 < text.size()) {
      const uint64_t stop = foldstops(text.data() + j);
      if (stop != 0) {
        j += static_cast<size_t>(std::countr_zero(stop)) / 8;
        break;
      }
      j += 8;
    }
    while (j < text.size()) {
      const unsigned char d = static_cast<unsigned char>(text[j]);
      if (d > 0x20 && d != '&' && d != 0x7F) {
        ++j;
      } else if (d == ' ' && j + 1 < text.size() && !foldable(text[j + 1])) {
        ++j;
      } else {
        break;
      }
    }
    out.append(text.substr(i, j - i));
    spaced = text[j - 1] == ' ';
    i = j;
  }
}

size_t characterreferencelength(std::string_view text) {
  return referencelength(text, nullptr);
}

void appendhtmltext(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!special(text[i])) continue;
    out.append(text.substr(run, i - run));
    const size_t n = text[i] == '&' ? characterreferencelength(text.substr(i)) : 0;
    if (n == 0) {
      out += entity(text[i]);
      run = i + 1;
    } else {
      run = i;  // the reference is copied with the next run
      i += n - 1;
    }
  }
  out.append(text.substr(run));
}

std::string htmltext(std::string_view text) {
  std::string out;
  appendhtmltext(out, text);
  return out;
}

void appendhtmlescaped(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!special(text[i])) continue;
    out.append(text.substr(run, i - run));
    out += entity(text[i]);
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string htmlescaped(std::string_view text) {
  std::string out;
  appendhtmlescaped(out, text);
  return out;
}

void appendplaintext(std::string& out, std::string_view markup) {
  std::string decoded;
  decoded.reserve(markup.size());
  size_t run = 0;
  for (size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] == '&') {
      const size_t before = decoded.size();
      decoded.append(markup.substr(run, i - run));
      const size_t n = referencelength(markup.substr(i), &decoded);
      if (n == 0) {
        decoded.resize(before);
        continue;
      }
      run = i + n;
      i += n - 1;
    } else if (markup[i] == '<') {
      const size_t end = tagend(markup, i);
      if (end == i) continue;
      decoded.append(markup.substr(run, i - run));
      run = end;
      i = end - 1;
    }
  }
  decoded.append(markup.substr(run));
  appendvalidutf8(out, decoded);
}

std::string plaintext(std::string_view markup) {
  std::string out;
  appendplaintext(out, markup);
  return out;
}

}  // namespace brindlemap
