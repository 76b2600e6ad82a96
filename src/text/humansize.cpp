// Sizes for people: bytes in IEC units with one decimal.
#include "text/humansize.h"

#include <cstdio>

namespace brindlemap {

std::string humansize(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  char buf[32];
  if (bytes < 1024) {
    std::snprintf(buf, sizeof buf, "%u B", static_cast<unsigned>(bytes));
    return buf;
  }
  for (int k = 0; k < 6; ++k) {
    uint64_t unit = uint64_t{1} << (10 * (k + 1));
    if (k < 5 && bytes >= (unit << 10)) continue;  // the next unit leaves at least 1
    // Quotient and remainder keep the arithmetic inside 64 bits up to the largest sizes: the
    // remainder is below 2^60, so ten times it plus half a unit still fits.
    uint64_t q = bytes / unit, r = bytes % unit;
    uint64_t tenths = q * 10 + (r * 10 + unit / 2) / unit;
    if (tenths < 1000) {
      std::snprintf(buf, sizeof buf, "%u.%u %s", static_cast<unsigned>(tenths / 10),
                    static_cast<unsigned>(tenths % 10), kUnits[k]);
      return buf;
    }
    uint64_t whole = q + (r >= unit - r ? 1 : 0);
    if (whole >= 1024 && k < 5) continue;
    std::snprintf(buf, sizeof buf, "%u %s", static_cast<unsigned>(whole), kUnits[k]);
    return buf;
  }
  return "";  // not reached: EiB always returns
}

}  // namespace brindlemap
