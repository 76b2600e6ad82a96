// Formatting times as ISO 8601 / RFC 3339 texts.
#include "text/isotime.h"

#include <algorithm>
#include <cstdio>

namespace brindlemap {

namespace {

// Uses the reentrant _r conversions, so no static buffer is shared between threads. tm_year counts
// from 1900, so the accepted -1900..8099 means years 0..9999, the range format can write in four
// digits. After false, tm must not be read.
bool brokendown(time_t seconds, TimeZone zone, struct tm& tm) {
  bool ok = zone == TimeZone::utc ? gmtime_r(&seconds, &tm) != nullptr
                                  : localtime_r(&seconds, &tm) != nullptr;
  return ok && tm.tm_year >= -1900 && tm.tm_year <= 9999 - 1900;
}

// "YYYY-MM-DD", then sep and "hh:mm" when fields > 3 and ":ss" when fields > 5: the digits
// written directly, since a listing writes one time per document.
std::string format(const struct tm& tm, int fields, char sep = 'T') {
  // The longest form fills 19 bytes. No terminator is written, because the string is built from
  // buf and the count n.
  char buf[20];
  auto two = [](char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10 % 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  const int year = tm.tm_year + 1900;
  two(buf, year / 100);
  two(buf + 2, year % 100);
  buf[4] = '-';
  two(buf + 5, tm.tm_mon + 1);
  buf[7] = '-';
  two(buf + 8, tm.tm_mday);
  size_t n = 10;
  if (fields > 3) {
    buf[10] = sep;
    two(buf + 11, tm.tm_hour);
    buf[13] = ':';
    two(buf + 14, tm.tm_min);
    n = 16;
  }
  if (fields > 5) {
    buf[16] = ':';
    two(buf + 17, tm.tm_sec);
    n = 19;
  }
  return std::string(buf, n);
}

}  // namespace

std::string isotime(time_t seconds, long nanoseconds, TimeZone zone, int fractiondigits) {
  struct tm tm;
  if (!brokendown(seconds, zone, tm)) return "";
  // An offset of 17 min 30 s is 1050 seconds, and 1050 % 60 leaves 30. The recursion ends after
  // one step, since the utc call skips this test.
  if (zone == TimeZone::local && tm.tm_gmtoff % 60 != 0) {
    return isotime(seconds, nanoseconds, TimeZone::utc, fractiondigits);
  }
  std::string out = format(tm, 6);
  fractiondigits = std::clamp(fractiondigits, 0, 9);
  if (fractiondigits > 0) {
    // Padding to nine digits first makes cutting a prefix the same as truncating: 5 ns gives
    // "000000005", and three digits of it are "000". The clamps keep the text at nine digits and
    // the append within them.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%09ld", std::clamp(nanoseconds, 0L, 999999999L));
    out += '.';
    out.append(digits, fractiondigits);
  }
  if (zone == TimeZone::utc) {
    out += 'Z';
  } else {
    // Offsets are below a day, so the minutes fit an int.
    int minutes = static_cast<int>(tm.tm_gmtoff / 60);
    // The sign is split off before dividing, since % keeps the sign in C++: -210 minutes gives
    // '-', 3 and 30, not a negative minute field.
    int magnitude = minutes < 0 ? -minutes : minutes;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    out += buf;
  }
  return out;
}

std::string isodate(time_t seconds, TimeZone zone) {
  struct tm tm;
  return brokendown(seconds, zone, tm) ? format(tm, 3) : "";
}

std::string displaytime(time_t seconds, TimeZone zone) {
  struct tm tm;
  return brokendown(seconds, zone, tm) ? format(tm, 5, ' ') : "";
}

}  // namespace brindlemap
