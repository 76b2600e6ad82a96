// The page writers' one interface: what a writer is given, and the writers there are.
//
// Every output format is a sibling module behind this interface: a function of type PageWriter
// that writes a whole page for a FileList. The driver picks one and calls it; a writer reads
// nothing but its arguments (no process-wide settings) and returns a Status rather than ending
// the process. To add a format: write newformat.{h,cpp} in src/output with
//     Status writenewformat(FileList& list, const PageRequest& request, FILE* page);
// add what it needs to PageRequest (with a default that leaves the other writers as they are),
// and let the driver choose it from an option. writelist and writecredits are the building
// blocks of the HTML writers; other formats walk the list themselves and use Filter::excludes
// and isoldoutput() to leave out the same entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "output/href.h"
#include "output/liststyle.h"
#include "text/status.h"

namespace brindlemap {

// The writers that build their text in memory hand it to the stream whenever it reaches this
// size: large blocks for the stream's buffer, little memory whatever the number of documents.
inline constexpr size_t kFlushSize = 64 * 1024;

// What writelist is given besides the list.
struct ListOptions {
  ListStyle style = kBuiltinStyles[0];  // markup around the list and each item
  Filter filter;                        // entries it leaves out are skipped
  bool usemeta = false;                 // link texts from meta descriptions
  bool verbose = false;                 // "skipping" lines and a dot per item on standard error
  bool quiet = false;                   // no spinner on standard error
  // The spinner is drawn only when standard error is a terminal: in a log it is only noise.
  bool terminal = true;
  LinkBase links;  // where the document links start from
  // The previous output never shows up in its own list when ignoreold is set: the name it is
  // ignored under, and the file being written now (null when the page goes to standard output).
  bool ignoreold = true;
  const char* ignorename = "index.html";
  const char* outputname = "index.html";
  // The file at the output name when the page is written, by identity: an entry read from the
  // same device and inode is the output, whatever name the output was given.
  bool outputknown = false;
  uint64_t outputdevice = 0;
  uint64_t outputinode = 0;
  // Titles and descriptions written as text (htmltext) instead of as the markup they may hold.
  bool escapetext = false;
  // The markup of one item with {field}s (itemstyle.h) in place of the bare link; null: the link.
  const char* itemstyle = nullptr;
  // Each line reaches the stream's file as it is written (for a terminal that shows the page as
  // it grows); otherwise the stream's buffer decides and the page goes out in large blocks.
  bool flushlines = true;
  // Threads that may format the items (a page with progress to show or lines to flush takes one).
  int jobs = 1;
};

// What writecredits is given.
struct CreditsOptions {
  bool showdate = false;  // the generation date (datestamp())
  bool showurl = true;    // the project home page's link
  bool html5 = false;     // markup that HTML5 allows (no <tt>, no align=)
  // The time of generation, fixed once by the driver for every output of the run (seconds
  // since the epoch); -1 when the clock could not be read.
  time_t generated = -1;
};

// One link to another index page of a tree: its href (encoded) and its text (not escaped yet).
struct DirLink {
  std::string href;
  std::string text;
};

// What every page writer is given besides the list and the stream. Texts are borrowed from the
// caller for the length of the call.
struct PageRequest {
  const char* pagetitle = "Hypertext File Index";
  bool usestyle = true;           // a style sheet: the built-in one, or a link to styleurl
  const char* styleurl = "";      // empty: the built-in style sheet
  const char* templatename = "";  // the template of writetemplate
  ListStyleId liststyle = ListStyleId::kUnnumbered;
  CustomStyle customstyle;  // the texts of ListStyleId::kCustom
  ListOptions list;         // its style is set from liststyle by the writer
  CreditsOptions credits;
  bool verbose = false;
  // The links to other pages of a tree, written after the documents (the built-in page) or at
  // a template's dirs tag; null outside a recursive run. Borrowed like the texts.
  const std::vector<DirLink>* dirs = nullptr;
  // Both pages: the charset of a <meta charset> tag; empty: none on the classic page, "utf-8" on
  // the modern one. The modern page's language (<html lang>).
  const char* charset = "";
  const char* lang = "en";
  // Order of the modern page's rows, for its headings to show (the list is already in it).
  SortKey sortkey = SortKey::kFilename;
  int32_t sortdir = 0;
  bool sorted = false;  // the list was ordered (--sort or --sortdir); else the listing's order
  // The machine-readable listings (json, atom, sitemap). baseurl is the address the listed
  // directory is published under (absolute links need it); pagename the output's own name, also
  // when it goes to standard output (a feed's self link, a sitemap's numbered files).
  const char* baseurl = "";
  const char* author = "";      // a feed entry's author when its document names none
  int32_t limit = 50;           // a feed's most entries
  const char* directory = ".";  // the listed directory as the command line names it
  const char* pagename = "index.html";
  // A format that spreads the listing over several files (formats.h): the number of listed
  // entries in each further file, as its split function gave it (empty: all in one file), and
  // the file being written: 0 the output, k the k-th further file.
  std::vector<size_t> parts;
  int32_t part = 0;
};

// Writes the page for list to page. May reorder the list (a template's list tags sort it).
// Returns a failure when the run must end; what was written stays written.
using PageWriter = Status (*)(FileList& list, const PageRequest& request, FILE* page);

// True when entry is the previous output that options says to leave out.
bool isoldoutput(const FileEntry& entry, const ListOptions& options);

// listwriter.cpp: the list in options' style and filter, in list order, to page, and the
// progress to standard error.
void writelist(const FileList& list, const ListOptions& options, FILE* page);

// listwriter.cpp: the links of dirs in style, to page; nothing when dirs is empty.
void writedirs(const std::vector<DirLink>& dirs, const ListStyle& style, FILE* page);

// pagewriter.cpp: the credits block; the built-in page layout (a PageWriter).
void writecredits(const CreditsOptions& options, FILE* page);
Status writepage(FileList& list, const PageRequest& request, FILE* page);

// modernpage.cpp: the modern built-in page, an HTML5 page with a table of the documents, their
// sizes and dates, a filter box and sortable headings (a PageWriter). Never fails.
Status writemodernpage(FileList& list, const PageRequest& request, FILE* page);
// jsonwriter.cpp: the listing as one JSON object (a PageWriter).
Status writejson(FileList& list, const PageRequest& request, FILE* page);

// atomwriter.cpp: an Atom feed of the newest documents (a PageWriter), and the check it needs
// before anything is written: every entry needs an author.
Status writeatom(FileList& list, const PageRequest& request, FILE* page);
Status checkatom(const FileList& list, const PageRequest& request);

// sitemapwriter.cpp: request.part of the sitemap (a PageWriter; sitemapwriter.h has the rest).
Status writesitemap(FileList& list, const PageRequest& request, FILE* page);

// template.cpp: the page from request.templatename (a PageWriter). Fails with status 1 when
// the template cannot be opened (nothing written), or when sorting finds the links broken.
Status writetemplate(FileList& list, const PageRequest& request, FILE* page);

}  // namespace brindlemap
