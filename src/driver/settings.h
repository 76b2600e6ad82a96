// Settings: the run's settings as the command line and the overwrite question leave them.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "collect/filelist.h"
#include "collect/namepattern.h"
#include "driver/outputformat.h"
#include "output/liststyle.h"
#include "text/sstring.h"

namespace brindlemap {

// Where reading the command line leaves the run; the driver alone turns it into the exit status.
enum class Parsed {
  kGoOn,      // the run goes on with the settings read
  kAnswered,  // help or the version was written: the run is over, and it succeeded
  kRefused,   // a mistake on the command line was written: the run is refused
};

// A value owned by the driver: option parsing fills it, the overwrite question may change the
// output name and consent, and the driver hands the modules below what they need of it as
// parameters. Flags are 0 (off) or 1 (on).
struct Settings {
  SString pagetitle{"Hypertext File Index"};
  SString ignorename{"index.html"};
  SString templatename;
  SString styleurl;
  SString outputname{"index.html"};
  unsigned char verbose = 0;
  unsigned char quiet = 0;
  unsigned char overwrite = 0;
  unsigned char tostdout = 0;
  unsigned char usemeta = 0;
  unsigned char showdate = 0;
  ListStyleId liststyle = ListStyleId::kUnnumbered;  // of the built-in page
  CustomStyle customstyle;                           // from --custom, loaded once parsed
  SortKey sortkey = SortKey::kFilename;              // of the built-in page when sortpage is on
  int32_t sortdir = 0;                               // 1 descending, anything else ascending
  unsigned char usetemplate = 0;
  unsigned char ignoreold = 1;
  unsigned char showurl = 1;
  unsigned char usestyle = 1;
  // The built-in page is ordered by sortkey/sortdir only when --sort or --sortdir was given.
  unsigned char sortpage = 0;
  // The built-in page's filter from --filter; an empty text means none.
  Filter filter;
  // -C: the directory the run works in (empty: where it was started); readoptions changes to it.
  SString directory;
  // --base-url: the address of the indexed directory; when set every link is absolute.
  SString baseurl;
  // -r: a page in every directory of the tree that holds documents, at most depth levels
  // below the start (negative: no limit).
  unsigned char recursive = 0;
  int32_t depth = -1;
  // --include and --exclude: which names are documents.
  NamePatterns patterns;
  // The built-in page's layout: 0 classic, 1 modern (--layout).
  unsigned char modern = 0;
  SString lang{"en"};  // --lang: the modern page's language
  SString charset;     // --charset: a <meta charset> for the built-in pages; empty: the default
  unsigned char escapetext = 0;  // --escape-text: titles and descriptions written as text
  unsigned char fulltitles = 0;  // --full-titles: the modern page keeps shared title suffixes
  unsigned char natural = 0;     // --natural: the built-in page's texts in natural order
  unsigned char listredirects = 0;  // --list-redirects: redirect pages listed as rows
  SString itemstyle;             // --itemstyle: the file of the classic page's item markup
  SString itemmarkup;            // what was loaded from it once the options were read
  unsigned char useitemstyle = 0;  // itemmarkup was loaded
  // --format and what the machine-readable listings need; outputnamed: -o was given, so the
  // format's own default output name does not apply.
  OutputFormat format = OutputFormat::kHtml;
  // --format with a comma list: every output the run writes, each once, in the order named
  // (format is the first); empty when one format was named or none.
  std::vector<OutputFormat> formats;
  unsigned char outputnamed = 0;
  SString author;   // --author
  int32_t limit = 50;  // --limit
  // Threads reading documents, from -j/--jobs; 0 means the default (the online processors).
  int jobs = 0;
  // --no-cache: every document is read, and no read cache is kept.
  unsigned char nocache = 0;
  // --watch: after the first run, follow the tree and rewrite what changes until a signal.
  unsigned char watch = 0;
  // The time of generation every output of the run shows (clock.h), read once; -1 unknown.
  time_t generated = -1;
};

}  // namespace brindlemap
