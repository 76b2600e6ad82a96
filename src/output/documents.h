// The documents of a machine-readable listing (JSON, feed, sitemap): which entries it holds, the
// path each one is listed under, and the date each one carries.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "output/writer.h"

namespace brindlemap {

// Returns the entries writelist would show, in list order: the previous output (isoldoutput;
// for a document below the listed directory, whose name is a path, the page of its own
// directory) and the entries the filter leaves out are skipped, each reported on standard error
// when options.verbose is set. The pointers are borrowed from list.
std::vector<const FileEntry*> listedentries(const FileList& list, const ListOptions& options);
// True when the listing holds entry; reports a skipped one as listedentries does.
bool listed(const FileEntry& entry, const ListOptions& options);

// Returns the path of entry's document relative to the listed directory, as raw bytes.
std::string documentpath(const FileEntry& entry);

// Returns the document's link as the page writes it (relativehref from request.list.links): its
// name percent-encoded, each part of a path on its own; absolute when the page links so.
std::string documentlink(const FileEntry& entry, const PageRequest& request);
// Returns the document's absolute address: its link joined to request.baseurl (or the link
// itself when the page already links absolutely).
std::string documentaddress(const FileEntry& entry, const PageRequest& request);
// Returns the absolute address of a file written beside the output: the last part of its
// path, percent-encoded like a document's name, joined to request.baseurl.
std::string outputaddress(const std::string& path, const PageRequest& request);

// A calendar day read from a meta date text.
struct CalendarDay {
  int year = 0;   // 1000..9999
  int month = 0;  // 1..12
  int day = 0;    // 1..the month's last day
};

// Reads text as a calendar day: "YYYY-MM-DD", or day/month/year split the way comparedates
// splits it (pieces between runs of '/', '-' and blanks, the last of the first three the year,
// anything after the third ignored), each of the three pieces all digits and the year of four.
// Returns false, leaving day as it was, when text names no real day that way ("25/12/24",
// "31/02/2025", "March 2025").
bool readcalendarday(const char* text, CalendarDay& day);

// When a document was last changed, as far as the listing can tell: the day its meta date
// names (midnight UTC), or else its modification time; zero (the epoch) when neither is known.
struct DocumentDate {
  time_t seconds = 0;
  long nanoseconds = 0;
  bool dayonly = false;  // from the meta date: a day, no time of day
  bool known = false;    // false when the document has neither
};
DocumentDate documentdate(const FileEntry& entry);

// Returns date as an RFC 3339 date-time in UTC ("2025-02-03T00:00:00Z" for a day).
std::string isodatetime(const DocumentDate& date);

}  // namespace brindlemap
