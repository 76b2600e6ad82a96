// Date texts: their pieces and their order.
#include "text/datetext.h"

#include <climits>
#include <cstdint>
#include <cstdio>

namespace brindlemap {

namespace {

int clampint(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool isspacebyte(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of the piece [s, end) read as strtol reads a number, saturating at the 32-bit
// limits so that an absurdly long piece still orders as the largest.
int32_t piecevalue(const char* s, const char* end) {
  constexpr int64_t kCap = int64_t{1} << 31;
  while (s < end && isspacebyte(*s)) ++s;
  bool negative = false;
  if (s < end && (*s == '+' || *s == '-')) {
    negative = *s == '-';
    ++s;
  }
  int64_t magnitude = 0;
  for (; s < end && *s >= '0' && *s <= '9'; ++s) {
    magnitude = magnitude * 10 + (*s - '0');
    if (magnitude > kCap) magnitude = kCap;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

void datecomponents(const char* text, int32_t out[3]) {
  int32_t pieces[3] = {0, 0, 0};
  int n = 0;
  const char* s = text;
  while (n < 3) {
    while (isdateseparator(*s)) ++s;
    if (*s == '\0') break;
    const char* start = s;
    while (*s != '\0' && !isdateseparator(*s)) ++s;
    pieces[n++] = piecevalue(start, s);
  }
  out[0] = out[1] = out[2] = 0;
  for (int k = 0; k < n; ++k) out[k] = pieces[n - 1 - k];
}

namespace {

int comparecomponents(const int32_t x[3], const int32_t y[3]) {
  for (int k = 0; k < 2; ++k) {
    if (x[k] != y[k]) return clampint(int64_t{x[k]} - y[k]);
  }
  return clampint(int64_t{x[2]} - y[2]);
}

}  // namespace

bool isdateseparator(char c) {
  return c == '/' || c == '-' || c == ' ';
}

int comparedates(const char* x, const char* y) {
  int32_t cx[3];
  int32_t cy[3];
  datecomponents(x, cx);
  datecomponents(y, cy);
  return comparecomponents(cx, cy);
}

std::string datesortkey(const char* text) {
  int32_t components[3];
  datecomponents(text, components);
  std::string key;
  for (const int32_t v : components) {
    // A piece never holds a '-' (it separates pieces), so no component is negative; the length
    // first makes a shorter number the smaller one, and equal lengths compare digit by digit.
    char digits[9];
    const int n = v > 0 ? std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(v)) : 0;
    key += static_cast<char>('0' + n);
    key.append(digits, static_cast<size_t>(n));
  }
  return key;
}

}  // namespace brindlemap
