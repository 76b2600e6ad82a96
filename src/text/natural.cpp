// Natural order of texts, compared token by token in one pass without copying.
#include "text/natural.h"

#include <cstddef>

namespace brindlemap {

namespace {

bool isdigit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
int sign(long v) { return (v > 0) - (v < 0); }

}  // namespace

int naturalcompare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  int zeros = 0;  // the first difference in leading zeros, the first tie-break
  while (i < a.size() && j < b.size()) {
    unsigned char ca = a[i], cb = b[j];
    if (isdigit(ca) && isdigit(cb)) {
      size_t za = i, zb = j;
      while (za < a.size() && a[za] == '0') ++za;
      while (zb < b.size() && b[zb] == '0') ++zb;
      size_t ea = za, eb = zb;
      while (ea < a.size() && isdigit(a[ea])) ++ea;
      while (eb < b.size() && isdigit(b[eb])) ++eb;
      // Without leading zeros the longer run is the larger number; equal lengths compare by digits.
      if (ea - za != eb - zb) return ea - za < eb - zb ? -1 : 1;
      if (int c = a.substr(za, ea - za).compare(b.substr(zb, eb - zb)); c != 0) return sign(c);
      if (zeros == 0 && za - i != zb - j) zeros = za - i < zb - j ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    // A digit meets a byte: no byte outside '0'..'9' lies between two digits, so comparing the
    // first digit orders every number the same way against that byte.
    if (fold(ca) != fold(cb)) return fold(ca) < fold(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  if (zeros != 0) return zeros;
  return sign(a.compare(b));
}

}  // namespace brindlemap
