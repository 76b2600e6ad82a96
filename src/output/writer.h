// The page writers' one interface: what a writer is given, and the writers there are.
//
// Every output format is a sibling module behind this interface: a function that writes a whole
// output for a Listing (listing.h) with an options struct of its own, holding only what that
// writer reads. The driver makes the Listing once per directory, and each writer's options once
// per output from the command line, in one place (the format table, driver/formats.h), binding
// the two into an OutputWriter. A writer reads nothing but its arguments (no process-wide
// settings), formats the Listing without choosing, ordering, linking or dating documents anew,
// and returns a Status rather than ending the process. To add a format: write
// newformat.{h,cpp} in src/output with
//     struct NewFormatOptions { ... };  // what it reads, with defaults
//     Status writenewformat(const Listing& listing, const NewFormatOptions& options, FILE* page);
// and a row to the format table (driver/formats.cpp) that makes the options and binds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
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

// The frame both built-in pages (classic and modern) share.
struct PageLook {
  const char* pagetitle = "Hypertext File Index";
  bool usestyle = true;     // a style sheet: the built-in one, or a link to styleurl
  const char* styleurl = "";  // empty: the built-in style sheet
  // The charset of a <meta charset> tag; empty: none on the classic page, "utf-8" on the
  // modern one.
  const char* charset = "";
};

// The order the list is in, for the modern page's headings to show (the listing is in it).
struct ShownOrder {
  SortKey key = SortKey::kFilename;
  int32_t direction = 0;  // 1 descending
  bool sorted = false;    // ordered by --sort or --sortdir; else the directory listing's order
};

// The files a format writes before its output, beside it (a sitemap's numbered files): the
// path each is written at and the number of the listing's pages each holds.
struct FurtherFiles {
  std::vector<std::string> names;
  std::vector<size_t> counts;
};

// What only the moment of writing knows, the same for every output: the stream's way of
// showing lines, and the further files the format's plan made (formats.h; null: none).
struct WriteTarget {
  // Each line reaches the stream as it is written (a terminal showing the page as it grows);
  // otherwise the stream's buffer decides and the output goes out in large blocks.
  bool flushlines = true;
  const FurtherFiles* further = nullptr;
};

// A format's writer bound to the options of one output (driver/formats.h): writes the
// output for listing to page. Returns a failure when the run must end; what was written stays
// written. A template's list tags reorder the listing's source.
using OutputWriter =
    std::function<Status(const Listing& listing, const WriteTarget& target, FILE* page)>;

// listwriter.cpp: the listing's documents in style, linked as look says (with an item style
// when itemstyle is not null), to page, and the progress to standard error.
// Without progress to show or lines to flush, the items are formatted on up to jobs threads.
void writelist(const Listing& listing, const ListStyle& style, const LinkLook& look,
               const char* itemstyle, const Progress& progress, FILE* page, int jobs = 1);

// listwriter.cpp: the links of dirs in style, to page; nothing when dirs is empty.
void writedirs(const std::vector<DirLink>& dirs, const ListStyle& style, FILE* page);

// pagewriter.cpp: the credits block.
void writecredits(const CreditsOptions& options, FILE* page);

// What the classic page reads.
struct ClassicPageOptions {
  PageLook look;
  ListStyle style = kBuiltinStyles[0];  // the list's markup
  LinkLook links;                       // -m and --escape-text (which also covers the title)
  // The markup of one item with {field}s (itemstyle.h) in place of the bare link; null: the
  // link alone.
  const char* itemstyle = nullptr;
  CreditsOptions credits;
  Progress progress;
  // Threads that may format the items (a page with progress to show or lines to flush takes one).
  int jobs = 1;
};

// pagewriter.cpp: the classic built-in page. Never fails.
Status writepage(const Listing& listing, const ClassicPageOptions& options, FILE* page);

// What the modern page reads.
struct ModernPageOptions {
  PageLook look;
  const char* lang = "en";  // <html lang>
  bool fulltitles = false;  // each row keeps the suffix all titles share
  // The address of an Atom feed written by the same run (encoded), for the page's
  // <link rel="alternate">; empty: none.
  const char* feedhref = "";
  bool usemeta = false;  // -m: a description links instead of the title
  ShownOrder order;
  CreditsOptions credits;
  Progress progress;
};

// modernpage.cpp: the modern built-in page, an HTML5 page with a table of the documents, their
// sizes and dates, a filter box and sortable headings. Never fails.
Status writemodernpage(const Listing& listing, const ModernPageOptions& options, FILE* page);

// What the JSON listing reads.
struct JsonOptions {
  bool showdate = false;   // -d: the time of generation is given
  time_t generated = -1;   // as CreditsOptions has it
};

// jsonwriter.cpp: the listing as one JSON object.
Status writejson(const Listing& listing, const JsonOptions& options, FILE* page);

// What the Atom feed reads. baseurl is the address the listed directory is published under
// (escaped: urlescaped); pagename the output's own path, also when it goes to standard output
// (the feed's self link).
struct FeedOptions {
  const char* pagetitle = "Hypertext File Index";  // the feed's title
  const char* baseurl = "";
  const char* author = "";  // the feed's author when its documents name none
  int32_t limit = 50;       // the feed's most entries
  const char* pagename = "feed.atom";
  time_t generated = -1;  // the feed's <updated> when no document is dated
};

// atomwriter.cpp: an Atom feed of the newest documents.
Status writeatom(const Listing& listing, const FeedOptions& options, FILE* page);

// What the sitemap reads (its numbered files come as FurtherFiles: sitemapwriter.h).
struct SitemapOptions {
  const char* baseurl = "";  // as FeedOptions has it
  bool tostdout = false;     // the output goes to standard output, which takes one file only
};

// sitemapwriter.cpp: the sitemap, or its index naming further's numbered files (null or none:
// the sitemap itself; sitemapwriter.h has the rest).
Status writesitemap(const Listing& listing, const SitemapOptions& options,
                    const FurtherFiles* further, FILE* page);

// What a template's page reads besides the template's own tags.
struct TemplateOptions {
  const char* templatename = "";
  const char* pagetitle = "Hypertext File Index";  // the title tag's text
  CustomStyle customstyle;   // the custom style's texts, for the tags' list styles
  bool escapetext = false;   // --escape-text: the lists' titles and descriptions as text
  time_t generated = -1;     // as CreditsOptions has it, for the credits tags
  Progress progress;
};

// template.cpp: the page from options.templatename. Fails with status 1 when the template
// cannot be opened (nothing written), or when sorting finds the links broken.
Status writetemplate(const Listing& listing, const TemplateOptions& options, FILE* page);

}  // namespace brindlemap
