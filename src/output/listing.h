// The listing model: what every output of one directory shows, built once by one selection.
//
// Calling sequence: the driver fills a Selection, calls makelisting once per directory (after
// the list is in its order) and hands the Listing to each writer it runs. Writers only format
// the Listing: none looks at the FileList again to choose, order, link or date documents,
// except a template, whose list tags sort the source and make their own Listings through
// makelisting with the tag's filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "collect/filelist.h"
#include "output/href.h"
#include "output/treeplace.h"

namespace brindlemap {

// Which entries a listing holds and how it links them.
struct Selection {
  Filter filter;  // entries it leaves out are skipped
  // The previous output never shows up in its own list when ignoreold is set: the name it is
  // ignored under (for a document below the listed directory, whose name is a path, the last
  // part), the output's name (empty when it goes to standard output) and, by identity, the
  // file at the output name: an entry read from the same device and inode is the output,
  // whatever name the output was given.
  bool ignoreold = true;
  std::string ignorename = "index.html";
  std::string outputname = "index.html";
  bool outputknown = false;
  uint64_t outputdevice = 0;
  uint64_t outputinode = 0;
  // With ignoreold, the run's own files are left out too (by the last part of their names):
  // these names, and NAME.bak and NAME.orig of each (collect/namepattern.h's ownfile).
  std::vector<std::string> own;
  LinkBase links;  // where the document links start from
  bool verbose = false;  // each skipped entry reported ("skipping NAME") on standard error
  // The report of a skipped entry waits for the progress of the list writer, which puts it
  // between the items' dots where the entry stood; otherwise makelisting reports at once.
  bool reportwithitems = false;
  bool plaintext = false;  // fill ListedDocument's title and description (plain text)
  // Redirect pages (a refresh to another page) are counted in Listing::redirects instead of
  // listed: for the outputs a reader browses, which the pages they lead to already fill.
  bool dropredirects = false;
};

// A calendar day read from a meta date text.
struct CalendarDay {
  int year = 0;   // 1000..9999
  int month = 0;  // 1..12
  int day = 0;    // 1..the month's last day
};

// One listed document: what the listing adds to its entry (the link, the plain texts, the
// day), the rest read from the entry, which outlives the Listing. Small, since a listing holds
// one per document of the directory.
struct ListedDocument {
  const FileEntry* entry = nullptr;  // for templates and item styles
  std::string link;                  // the href, encoded: relative, or absolute from a base URL
  // The plain texts (appendplaintext) where they differ from the markup, when the Selection
  // asked for them; see title() and description().
  std::string plaintitle;
  std::string plaindescription;
  CalendarDay day;             // the meta date's day, when hasday
  bool hasday = false;         // the meta date reads as a day (readcalendarday)
  bool mtimeknown = false;     // the document's status was read (an epoch time is a real time)
  bool titleasis = false;      // the title's plain text is its markup as it is
  bool descriptionasis = false;

  std::string_view file() const { return entry->filename.text; }  // the path, raw bytes
  std::string_view titlehtml() const { return entry->title.text; }  // as read; empty: none
  std::string_view descriptionhtml() const { return entry->description.text; }
  // The title and description as plain text; empty unless the Selection asked for them.
  std::string_view title() const { return titleasis ? titlehtml() : plaintitle; }
  std::string_view description() const {
    return descriptionasis ? descriptionhtml() : plaindescription;
  }
  // What the body says (collect/document.h), valid UTF-8: the title a reader sees (the file
  // name when the document could not be read), the summary and where it came from.
  std::string_view shown() const {
    if (!entry->document.shown.empty()) return entry->document.shown.text;
    const size_t slash = file().rfind('/');
    return slash == std::string_view::npos ? file() : file().substr(slash + 1);
  }
  std::string_view summary() const { return entry->document.summary.text; }
  SummarySource summarysource() const { return entry->document.summarysource; }
  std::string_view redirect() const { return entry->document.redirect.text; }  // empty: none
  std::string_view category() const { return entry->category.text; }
  std::string_view author() const { return entry->author.text; }
  std::string_view date() const { return entry->date.text; }  // the meta date as typed
  int64_t size() const { return entry->size; }
  const struct timespec& mtime() const { return entry->mtime; }
};

// An entry left out, kept for the list writer's progress when reportwithitems is set.
struct SkippedEntry {
  std::string_view file;
  size_t before;  // the number of listed documents that came before it
};

// One link to another index page of a tree: its href (encoded) and its text (not escaped yet).
struct DirLink {
  std::string href;
  std::string text;
};

struct Listing {
  std::vector<ListedDocument> documents;  // in list order
  std::vector<SkippedEntry> skipped;      // only with reportwithitems
  // The site's own index pages left out as the previous output by name (not the output
  // itself), with the number of documents before each: a sitemap lists them (sitepages).
  std::vector<ListedDocument> pages;
  std::vector<size_t> pagesbefore;
  size_t entries = 0;                     // documents and skipped entries together
  size_t redirects = 0;  // redirect pages left out (Selection::dropredirects)
  size_t treeredirects = 0;  // a tree's start page: those of the whole tree, its own included
  // The first document is the folder's own page, which the tree run keeps beside the listing.
  bool overview = false;
  std::vector<DirLink> dirs;  // a tree page's links: the parent's page, then subdirectories'
  bool tree = false;          // a page of a tree run (dirs may still be empty)
  const TreePlace* place = nullptr;  // a tree page's place (treeplace.h); null outside a tree run
  std::string directory = ".";  // the listed directory as the command line names it
  // What the listing was made from, for a template's list tags (null when made by hand).
  FileList* source = nullptr;
  Selection selection;
};

// Returns the listing of list under selection: every entry that is not the previous output
// and passes the filter, in list order, each skipped one reported once ("skipping NAME", the
// name's control bytes shown as \xHH) when selection.verbose is set, at once or, with
// reportwithitems, by ListProgress. The listing borrows list's texts and keeps a pointer to it.
Listing makelisting(FileList& list, const Selection& selection);

// Returns the site's pages in list order: the documents and the index pages among them.
std::vector<const ListedDocument*> sitepages(const Listing& listing);

// True when entry is the previous output that selection leaves out.
bool isoldoutput(const FileEntry& entry, const Selection& selection);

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
DocumentDate documentdate(const ListedDocument& document);
// True when a is later than b (both known).
bool later(const DocumentDate& a, const DocumentDate& b);

// Returns date as an RFC 3339 date-time in UTC ("2025-02-03T00:00:00Z" for a day).
std::string isodatetime(const DocumentDate& date);

// What the list writers show on standard error while they write: a dot per item with verbose,
// a spinner on a terminal otherwise, and the skipped entries kept for them (reportwithitems).
struct Progress {
  bool verbose = false;
  bool quiet = false;     // no spinner
  bool terminal = true;   // standard error is a terminal: the spinner is drawn
  // Each line reaches the page's file as it is written (for a terminal that shows the page as
  // it grows); otherwise the stream's buffer decides and the page goes out in large blocks.
  bool flushlines = true;
};

// Calling sequence: construct, item(k) after writing document k (in order), end() once.
class ListProgress {
 public:
  ListProgress(const Listing& listing, const Progress& progress);
  void before(size_t index);  // reports the skipped entries that came before document index
  void item(size_t index);    // a dot or a spinner frame for document index
  void end();                 // the skipped entries after the last document, the closing line
 private:
  const Listing& listing_;
  const Progress& progress_;
  size_t skipped_ = 0;
  int spinner_ = 0;
};

}  // namespace brindlemap
