// The listing model: the one selection of the documents an output shows, and their dates.
#include "output/listing.h"

#include <cstdio>
#include <cstring>

#include "collect/namepattern.h"
#include "collect/ordering.h"
#include "text/htmltext.h"
#include "text/isotime.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

bool alldigits(const char* s, size_t n) {
  if (n == 0) return false;
  for (size_t k = 0; k < n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  return true;
}

int number(const char* s, size_t n) {
  int v = 0;
  for (size_t k = 0; k < n && k < 9; ++k) v = v * 10 + (s[k] - '0');
  return n > 9 ? 999999999 : v;
}

bool isleap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool realday(int year, int month, int day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && isleap(year) ? 1 : 0);
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (Howard Hinnant's
// days_from_civil), so that no time zone is consulted.
int64_t daysfromcivil(int year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void reportskipped(std::string_view file) {
  std::string line = "skipping ";
  appendmessagetext(line, file);
  line += '\n';
  reportline(line);
}

// The plain text of markup into plain, or asis set when it is the markup as it is (no
// reference, no tag, valid UTF-8), which most texts are and which then costs no copy.
void plainform(std::string_view markup, std::string& plain, bool& asis) {
  appendplaintext(plain, markup);
  asis = plain == markup;
  if (asis) std::string().swap(plain);
}

ListedDocument listeddocument(const FileEntry& entry, const Selection& selection) {
  ListedDocument document;
  document.entry = &entry;
  document.link = relativehref(entry.filename.text, selection.links);
  if (selection.plaintext) {
    plainform(entry.title.text, document.plaintitle, document.titleasis);
    plainform(entry.description.text, document.plaindescription, document.descriptionasis);
  }
  document.hasday = readcalendarday(entry.date.text, document.day);
  // Device, inode, size and time come from one status of the opened document; a document that
  // could not be read has none of them, while a file of 1 January 1970 has a time of zero.
  document.mtimeknown = entry.inode != 0 || entry.device != 0 || entry.mtime.tv_sec != 0 ||
                        entry.mtime.tv_nsec != 0;
  return document;
}

// True when entry is a previous output by its name: an index page of the site.
bool indexpage(const FileEntry& entry, const Selection& selection) {
  if (!selection.ignoreold) return false;
  const char* name = entry.filename.text;
  if (selection.ignorename == name) return true;
  // Below the listed directory (a tree's listing) each directory's own page is left out.
  const char* slash = std::strrchr(name, '/');
  if (slash != nullptr && selection.ignorename == slash + 1) return true;
  return ownfile(slash != nullptr ? slash + 1 : name, selection.own);
}

// True when entry is the file being written, by its name or its identity.
bool outputfile(const FileEntry& entry, const Selection& selection) {
  if (!selection.ignoreold) return false;
  const char* name = entry.filename.text;
  // The output may be named in many ways (./out.html, sub/../out.html, a full path): the file
  // itself is known by its device and inode.
  if (selection.outputknown && entry.inode != 0 && entry.inode == selection.outputinode &&
      entry.device == selection.outputdevice) {
    return true;
  }
  return !selection.outputname.empty() && selection.outputname == name;
}

}  // namespace

bool isoldoutput(const FileEntry& entry, const Selection& selection) {
  return indexpage(entry, selection) || outputfile(entry, selection);
}

std::vector<const ListedDocument*> sitepages(const Listing& listing) {
  std::vector<const ListedDocument*> pages;
  pages.reserve(listing.documents.size() + listing.pages.size());
  size_t next = 0;
  for (size_t k = 0; k <= listing.documents.size(); ++k) {
    while (next < listing.pages.size() && listing.pagesbefore[next] <= k) {
      pages.push_back(&listing.pages[next++]);
    }
    if (k < listing.documents.size()) pages.push_back(&listing.documents[k]);
  }
  return pages;
}

Listing makelisting(FileList& list, const Selection& selection) {
  Listing listing;
  listing.source = &list;
  listing.selection = selection;
  listing.documents.reserve(list.size());
  for (const FileEntry& entry : list) {
    ++listing.entries;
    if (!isoldoutput(entry, selection) && !selection.filter.excludes(entry)) {
      if (selection.dropredirects && !entry.document.redirect.empty()) {
        ++listing.redirects;
        continue;
      }
      listing.documents.push_back(listeddocument(entry, selection));
      continue;
    }
    if (indexpage(entry, selection) && !outputfile(entry, selection) &&
        !selection.filter.excludes(entry)) {
      listing.pages.push_back(listeddocument(entry, selection));
      listing.pagesbefore.push_back(listing.documents.size());
    }
    if (selection.verbose && selection.reportwithitems) {
      listing.skipped.push_back({entry.filename.text, listing.documents.size()});
    } else if (selection.verbose) {
      reportskipped(entry.filename.text);
    }
  }
  return listing;
}

bool readcalendarday(const char* text, CalendarDay& day) {
  const size_t length = std::strlen(text);
  if (length == 10 && alldigits(text, 4) && text[4] == '-' && alldigits(text + 5, 2) &&
      text[7] == '-' && alldigits(text + 8, 2)) {
    const int y = number(text, 4), m = number(text + 5, 2), d = number(text + 8, 2);
    if (!realday(y, m, d)) return false;
    day = CalendarDay{y, m, d};
    return true;
  }
  const char* start[3];
  size_t size[3];
  int pieces = 0;
  for (const char* s = text; pieces < 3;) {
    while (isdateseparator(*s)) ++s;
    if (*s == '\0') break;
    start[pieces] = s;
    while (*s != '\0' && !isdateseparator(*s)) ++s;
    size[pieces] = static_cast<size_t>(s - start[pieces]);
    ++pieces;
  }
  if (pieces != 3 || size[0] > 2 || size[1] > 2 || size[2] != 4) return false;
  for (int k = 0; k < 3; ++k) {
    if (!alldigits(start[k], size[k])) return false;
  }
  const int d = number(start[0], size[0]), m = number(start[1], size[1]);
  const int y = number(start[2], size[2]);
  if (!realday(y, m, d)) return false;
  day = CalendarDay{y, m, d};
  return true;
}

DocumentDate documentdate(const ListedDocument& document) {
  DocumentDate date;
  if (document.hasday) {
    const CalendarDay& day = document.day;
    date.seconds = static_cast<time_t>(daysfromcivil(day.year, day.month, day.day) * 86400);
    date.dayonly = true;
    date.known = true;
  } else if (document.mtimeknown) {
    date.seconds = document.mtime().tv_sec;
    date.nanoseconds = document.mtime().tv_nsec;
    date.known = true;
  }
  return date;
}

bool later(const DocumentDate& a, const DocumentDate& b) {
  if (a.seconds != b.seconds) return a.seconds > b.seconds;
  return a.nanoseconds > b.nanoseconds;
}

std::string isodatetime(const DocumentDate& date) {
  std::string text = isotime(date.seconds, date.nanoseconds, TimeZone::utc);
  return text.empty() ? "1970-01-01T00:00:00Z" : text;
}

ListProgress::ListProgress(const Listing& listing, const Progress& progress)
    : listing_(listing), progress_(progress) {}

void ListProgress::before(size_t index) {
  while (skipped_ < listing_.skipped.size() && listing_.skipped[skipped_].before <= index) {
    reportskipped(listing_.skipped[skipped_++].file);
  }
}

void ListProgress::item(size_t) {
  static const char* const kFrames[] = {"\r  -\t", "\r  \\\t", "\r  |\t", "\r  /\t"};
  if (progress_.verbose) {
    reportprogress(".");
  } else if (!progress_.quiet && progress_.terminal) {
    reportprogress(kFrames[spinner_]);
    spinner_ = (spinner_ + 1) % 4;
  }
}

void ListProgress::end() {
  before(static_cast<size_t>(-1));
  if (!progress_.quiet && (progress_.verbose || progress_.terminal)) {
    endprogress(progress_.terminal);
  }
}

}  // namespace brindlemap
