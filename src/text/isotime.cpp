// Formatting times as ISO 8601 / RFC 3339 texts.
#include "text/isotime.h"

#include <algorithm>
#include <cstdio>

namespace brindlemap {

namespace {

bool brokendown(time_t seconds, TimeZone zone, struct tm& tm) {
  bool ok = zone == TimeZone::utc ? gmtime_r(&seconds, &tm) != nullptr
                                  : localtime_r(&seconds, &tm) != nullptr;
  return ok && tm.tm_year >= -1900 && tm.tm_year <= 9999 - 1900;
}

std::string format(const char* pattern, const struct tm& tm) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, pattern, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string(buf, n > 0 ? n : 0);
}

}  // namespace

std::string isotime(time_t seconds, long nanoseconds, TimeZone zone, int fractiondigits) {
  struct tm tm;
  if (!brokendown(seconds, zone, tm)) return "";
  if (zone == TimeZone::local && tm.tm_gmtoff % 60 != 0) {
    return isotime(seconds, nanoseconds, TimeZone::utc, fractiondigits);
  }
  std::string out = format("%04d-%02d-%02dT%02d:%02d:%02d", tm);
  fractiondigits = std::clamp(fractiondigits, 0, 9);
  if (fractiondigits > 0) {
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
  return brokendown(seconds, zone, tm) ? format("%04d-%02d-%02d", tm) : "";
}

std::string displaytime(time_t seconds, TimeZone zone) {
  struct tm tm;
  return brokendown(seconds, zone, tm) ? format("%04d-%02d-%02d %02d:%02d", tm) : "";
}

}  // namespace brindlemap
