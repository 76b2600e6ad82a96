// The page writers' one interface: what a writer is given, and the writers there are.
//
// Every output format is a sibling module behind this interface: a function of type PageWriter
// that writes a whole output for a Listing (listing.h). The driver makes the Listing once per
// directory and calls the writers of the formats it writes (formats.h); a writer reads nothing
// but its arguments (no process-wide settings), formats the Listing without choosing, ordering,
// linking or dating documents anew, and returns a Status rather than ending the process. To add
// a format: write newformat.{h,cpp} in src/output with
//     Status writenewformat(const Listing& listing, const PageRequest& request, FILE* page);
// add what it needs to PageRequest (with a default that leaves the other writers as they are),
// and a row to the table in formats.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "output/itemlink.h"
#include "output/listing.h"
#include "output/liststyle.h"
#include "text/status.h"

namespace brindlemap {

// The writers that build their text in memory hand it to the stream whenever it reaches this
// size: large blocks for the stream's buffer, little memory whatever the number of documents.
inline constexpr size_t kFlushSize = 64 * 1024;

// What the credits block shows.
struct CreditsOptions {
  bool showdate = false;  // the generation date (datestamp())
  bool showurl = true;    // the project home page's link
  bool html5 = false;     // markup that HTML5 allows (no <tt>, no align=)
  // The time of generation, fixed once by the driver for every output of the run (seconds
  // since the epoch); -1 when the clock could not be read.
  time_t generated = -1;
};

// The frame of the built-in pages (classic and modern).
struct PageLook {
  const char* pagetitle = "Hypertext File Index";
  bool usestyle = true;     // a style sheet: the built-in one, or a link to styleurl
  const char* styleurl = "";  // empty: the built-in style sheet
  // The charset of a <meta charset> tag; empty: none on the classic page, "utf-8" on the
  // modern one. The modern page's language (<html lang>).
  const char* charset = "";
  const char* lang = "en";
  bool fulltitles = false;  // the modern page keeps the suffix all titles share in each row
  // The address of an Atom feed written by the same run (encoded), for the modern page's
  // <link rel="alternate">; empty: none.
  const char* feedhref = "";
};

// The order the list is in, for the modern page's headings to show (the listing is in it).
struct ShownOrder {
  SortKey key = SortKey::kFilename;
  int32_t direction = 0;  // 1 descending
  bool sorted = false;    // ordered by --sort or --sortdir; else the directory listing's order
};

// What the machine-readable listings need besides the Listing. baseurl is the address the
// listed directory is published under (escaped: urlescaped); pagename the output's own path,
// also when it goes to standard output (a feed's self link, a sitemap's numbered files).
struct FeedOptions {
  const char* baseurl = "";
  const char* author = "";  // a feed's author when its documents name none
  int32_t limit = 50;       // a feed's most entries
  const char* pagename = "index.html";
};

// The files a format writes before its output, beside it (a sitemap's numbered files): the
// path each is written at and the number of the listing's pages each holds.
struct FurtherFiles {
  std::vector<std::string> names;
  std::vector<size_t> counts;
};

// What every page writer is given besides the listing and the stream. Texts are borrowed from
// the caller for the length of the call.
struct PageRequest {
  PageLook look;
  ListStyle style = kBuiltinStyles[0];  // the classic list's markup
  CustomStyle customstyle;              // the custom style's texts, for a template's tags
  LinkLook links;                       // -m and --escape-text
  // The markup of one item with {field}s (itemstyle.h) in place of the bare link; null: the
  // link alone.
  const char* itemstyle = nullptr;
  const char* templatename = "";  // the template of writetemplate
  CreditsOptions credits;
  ShownOrder order;
  Progress progress;
  // Threads that may format the items (a page with progress to show or lines to flush takes one).
  int jobs = 1;
  FeedOptions feed;
  bool tostdout = false;  // the output goes to standard output
  // The format's further files, as the driver was given them by the format's plan (formats.h);
  // null when it has none. The output's writer names them (a sitemap index).
  const FurtherFiles* further = nullptr;
};

// Writes the output for listing to page. Returns a failure when the run must end; what was
// written stays written. A template's list tags reorder the listing's source.
using PageWriter = Status (*)(const Listing& listing, const PageRequest& request, FILE* page);

// listwriter.cpp: the listing's documents in style, linked as look says (with an item style
// when itemstyle is not null), to page, and the progress to standard error.
// Without progress to show or lines to flush, the items are formatted on up to jobs threads.
void writelist(const Listing& listing, const ListStyle& style, const LinkLook& look,
               const char* itemstyle, const Progress& progress, FILE* page, int jobs = 1);

// listwriter.cpp: the links of dirs in style, to page; nothing when dirs is empty.
void writedirs(const std::vector<DirLink>& dirs, const ListStyle& style, FILE* page);

// pagewriter.cpp: the credits block; the built-in page layout (a PageWriter).
void writecredits(const CreditsOptions& options, FILE* page);
Status writepage(const Listing& listing, const PageRequest& request, FILE* page);

// modernpage.cpp: the modern built-in page, an HTML5 page with a table of the documents, their
// sizes and dates, a filter box and sortable headings (a PageWriter). Never fails.
Status writemodernpage(const Listing& listing, const PageRequest& request, FILE* page);

// jsonwriter.cpp: the listing as one JSON object (a PageWriter).
Status writejson(const Listing& listing, const PageRequest& request, FILE* page);

// atomwriter.cpp: an Atom feed of the newest documents (a PageWriter).
Status writeatom(const Listing& listing, const PageRequest& request, FILE* page);

// sitemapwriter.cpp: the sitemap, or its index when it needs numbered files (a PageWriter;
// sitemapwriter.h has the rest).
Status writesitemap(const Listing& listing, const PageRequest& request, FILE* page);

// template.cpp: the page from request.templatename (a PageWriter). Fails with status 1 when
// the template cannot be opened (nothing written), or when sorting finds the links broken.
Status writetemplate(const Listing& listing, const PageRequest& request, FILE* page);

}  // namespace brindlemap
