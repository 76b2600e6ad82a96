// The documents of a machine-readable listing: selection, listed paths and dates.
#include "output/documents.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/href.h"
#include "output/listwriter.h"
#include "text/datetext.h"
#include "text/isotime.h"
#include "text/pathtext.h"

namespace brindlemap {

namespace {

// Chooses the entries a listing holds and derives each one's path, link, address and date.
// listedentries asks listed about every entry, and listed in turn asks oldoutput and then the
// filter. An address is built in steps, from documentpath through documentlink to documentaddress.
// For a date, documentdate tries readcalendarday on the meta text, turns the day into seconds with
// daysfromcivil and otherwise takes the modification time; isodatetime writes the result. The
// functions keep no state between calls.
bool alldigits(const char* s, size_t n) {
  if (n == 0) return false;
  for (size_t k = 0; k < n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  return true;
}

// Expects digits only, so callers run alldigits first. Stopping at nine digits keeps v within an
// int; a longer text gives 999999999 whatever its digits are.
int number(const char* s, size_t n) {
  int v = 0;
  for (size_t k = 0; k < n && k < 9; ++k) v = v * 10 + (s[k] - '0');
  return n > 9 ? 999999999 : v;
}

// 2000 is a leap year through the 400 rule, 1900 is not.
bool isleap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool realday(int year, int month, int day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays below.
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && isleap(year) ? 1 : 0);
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (Howard Hinnant's
// days_from_civil), so that no time zone is consulted.
int64_t daysfromcivil(int year, int month, int day) {
  // The year is counted from March, so that a leap day falls at its very end: 2025-02-03 belongs
  // to year 2024 here.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative year is shifted first to round down and keep yoe
  // within 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0. For 3 February the month term is 11, which gives (153 *
  // 11 + 2) / 5 = 337, and 337 + 3 - 1 = 339.
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 2025-02-03, era 5 and doe 9105 give 730485 + 9105 -
  // 719468 = 20122.
  return era * 146097 + doe - 719468;
}

// The previous output (isoldoutput: by name, or the file being written by any name) or, for a
// document below the listed directory (a path), the page of its own directory.
bool oldoutput(const FileEntry& entry, const ListOptions& options) {
  const char* slash = std::strrchr(entry.filename.text, '/');
  if (slash != nullptr && options.ignoreold && std::strcmp(slash + 1, options.ignorename) == 0) {
    return true;
  }
  return isoldoutput(entry, options);
}

}  // namespace

std::vector<const FileEntry*> listedentries(const FileList& list, const ListOptions& options) {
  std::vector<const FileEntry*> entries;
  entries.reserve(list.size());
  for (const FileEntry& entry : list) {
    if (listed(entry, options)) entries.push_back(&entry);
  }
  return entries;
}

bool listed(const FileEntry& entry, const ListOptions& options) {
  // An entry that is old output is dropped before the filter is asked, so the filter cannot bring
  // it back.
  if (!oldoutput(entry, options) && !options.filter.excludes(entry)) return true;
  if (options.verbose) std::fprintf(stderr, "skipping %s\n", entry.filename.text);
  return false;
}

std::string documentpath(const FileEntry& entry) {
  return entry.filename.text;
}

std::string documentlink(const FileEntry& entry, const PageRequest& request) {
  return relativehref(documentpath(entry), request.list.links);
}

std::string documentaddress(const FileEntry& entry, const PageRequest& request) {
  std::string link = documentlink(entry, request);
  // A page that links absolutely already gives the address. A relative link never holds a ':'
  // before its first '/', since the name's ':' is percent-encoded.
  const size_t colon = link.find(':');
  // Without a '/' find gives npos, which is greater than any position, so a ':' alone is enough to
  // count as absolute.
  if (colon != std::string::npos && colon < link.find('/')) return link;
  return joinurl(request.baseurl, link);
}

std::string outputaddress(const std::string& path, const PageRequest& request) {
  const size_t slash = path.rfind('/');
  // The directory part is dropped: "maps/site map.xml" is addressed as "site map.xml" right under
  // the base URL.
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return joinurl(request.baseurl, hrefescape(name.c_str()).text);
}

bool readcalendarday(const char* text, CalendarDay& day) {
  const size_t length = std::strlen(text);
  // The length test comes first and keeps the fixed offsets below inside the text.
  if (length == 10 && alldigits(text, 4) && text[4] == '-' && alldigits(text + 5, 2) &&
      text[7] == '-' && alldigits(text + 8, 2)) {
    const int y = number(text, 4), m = number(text + 5, 2), d = number(text + 8, 2);
    // A text in this form that names no real day ends here and is not tried as day/month/year.
    if (!realday(y, m, d)) return false;
    day = CalendarDay{y, m, d};
    return true;
  }
  const char* start[3];
  size_t size[3];
  int pieces = 0;
  // Collects up to three pieces as start and size, without copying. In "31/12/2024 23:59" the loop
  // stops after "2024", so the time is never looked at.
  for (const char* s = text; pieces < 3;) {
    while (isdateseparator(*s)) ++s;
    // Reached when separators end the text, or when it is empty; no empty piece is recorded.
    if (*s == '\0') break;
    start[pieces] = s;
    while (*s != '\0' && !isdateseparator(*s)) ++s;
    size[pieces] = static_cast<size_t>(s - start[pieces]);
    ++pieces;
  }
  // pieces is tested first because size and start are filled only up to that count.
  if (pieces != 3 || size[0] > 2 || size[1] > 2 || size[2] != 4) return false;
  for (int k = 0; k < 3; ++k) {
    if (!alldigits(start[k], size[k])) return false;
  }
  const int d = number(start[0], size[0]), m = number(start[1], size[1]);
  const int y = number(start[2], size[2]);
  if (!realday(y, m, d)) return false;
  // Written only after every check has passed, which is what leaves the caller's day untouched on
  // failure.
  day = CalendarDay{y, m, d};
  return true;
}

DocumentDate documentdate(const FileEntry& entry) {
  DocumentDate date;
  CalendarDay day;
  if (readcalendarday(entry.date.text, day)) {
    date.seconds = static_cast<time_t>(daysfromcivil(day.year, day.month, day.day) * 86400);
    date.dayonly = true;
    date.known = true;
  } else if (entry.mtime.tv_sec != 0 || entry.mtime.tv_nsec != 0) {
    // Reached only when the time is not all zero: a modification time of exactly the epoch counts
    // as unknown.
    date.seconds = entry.mtime.tv_sec;
    date.nanoseconds = entry.mtime.tv_nsec;
    date.known = true;
  }
  return date;
}

std::string isodatetime(const DocumentDate& date) {
  std::string text = isotime(date.seconds, date.nanoseconds, TimeZone::utc);
  // Falls back to the epoch when isotime gives no text, so the caller gets a date-time in any
  // case.
  return text.empty() ? "1970-01-01T00:00:00Z" : text;
}

}  // namespace brindlemap
