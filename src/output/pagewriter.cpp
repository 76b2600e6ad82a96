// Built-in page writer: the program's own page layout, the credits block and the date text.
#include "output/pagewriter.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "output/writer.h"
#include "text/htmltext.h"
#include "text/identity.h"

namespace brindlemap {

namespace {

// Writes a complete HTML page in the program's own layout: head, title, document list, directories
// and credits, in the order they appear. writepage puts out the frame and hands the middle to
// writelist and writedirs, then ends with writecredits, which takes its date text from datestamp.
// In this sheet the later rule for a selector wins, so paragraphs are centred but keep their 5%
// margins.
constexpr char kStyleSheet[] =
    "\tbody { background: white; color: #008; font-family: helvetica,sans-serif;}\n"
    "\th1 { color: black; font-style: italic; }\n"
    "\th1 { color: black; font-style: italic; text-align: center; }\n"
    "\ttt { font-family: courier,fixed; }\n"
    "\tli { }\n"
    "\tp  { text-align: justify; margin-left: 5%; margin-right: 5%; }\n"
    "\tp  { text-align: center; }\n"
    "\n";

// Same width as a real date, so the credits line keeps its shape.
constexpr char kUnknownDate[] = "(date and time unknown) ";
// 24 characters and the terminating zero, as in "Fri Mar  1 09:05:07 2024".
static_assert(sizeof kUnknownDate == 25);

}  // namespace

// The names come from these tables and not from the locale, so the text is English everywhere,
// while the hour follows the local time zone.
std::string datestamp(time_t generated) {
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buffer[32];

  // Unset until localtime_r succeeds, so the year tests must stay after that call. tm_year counts
  // from 1900: 2024 is held as 124, and -900 to 8099 is accepted.
  struct tm local;
  // The layout holds a four-digit year only; any other reading is as good as none.
  if (generated == static_cast<time_t>(-1) || localtime_r(&generated, &local) == nullptr ||
      local.tm_year < 1000 - 1900 || local.tm_year > 9999 - 1900) {
    return kUnknownDate;
  }
  // %2d pads a one-digit day with a space, which keeps the width constant.
  std::snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %d", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return buffer;
}

Status writepage(const Listing& listing, const ClassicPageOptions& options, FILE* page) {
  const PageLook& look = options.look;
  // With --escape-text the page title is text too.
  const std::string escaped = htmltext(look.pagetitle);
  const char* title = options.links.escapetext ? escaped.c_str() : look.pagetitle;
  std::fputs("<html>\n<head>", page);
  if (look.charset[0] != '\0') {
    std::fprintf(page, "\n\t<meta charset=\"%s\">", htmltext(look.charset).c_str());
  }
  std::fprintf(page, "\n\t<title>%s</title>", title);
  std::fprintf(page, "\n\t<meta name=\"description\" content=\"%s\">", title);
  std::fprintf(page, "\n\t<meta name=\"generator\" content=\"%s\">", kVersionLine);
  if (look.usestyle) {
    if (look.styleurl[0] != '\0') {
      std::fprintf(page, "<link rel=\"stylesheet\" type=\"text/css\" href=\"%s\">\n",
                   look.styleurl);
    } else {
      std::fprintf(page, "\n\t<style><!--\n%s\t--></style>", kStyleSheet);
    }
  }
  std::fputs("\n</head>\n<body>", page);
  std::fprintf(page, "\n<h1>%s</h1>\n", title);
  std::fputs("\n\n<hr noshade>\n", page);
  writelist(listing, options.style, options.links, options.itemstyle, options.progress, page,
            options.jobs);
  writedirs(listing.dirs, options.style, page);
  std::fputs("\n\n<hr noshade>\n", page);
  writecredits(options.credits, page);
  std::fputs("\n</body>\n</html>\n", page);
  return Status{};
}

// Both forms carry the same text; the older one relies on align and tt, which HTML5 dropped, so a
// change of wording belongs in both branches.
void writecredits(const CreditsOptions& options, FILE* page) {
  if (options.html5) {
    std::fputs("\n<div class=\"credits\">\n\t<p><em>generated ", page);
    if (options.showdate) std::fputs(datestamp(options.generated).c_str(), page);
    std::fprintf(page, " by <code>%s</code> version %s</em></p>", kProgramName, kVersionNumber);
    if (options.showurl) {
      std::fprintf(page, "\n\t<p><a href=\"%s\">%s</a></p>", kHomePage, kHomePage);
    }
    std::fputs("\n</div>\n", page);
    return;
  }
  std::fputs("\n<div>\n\t<p align=center><em>generated ", page);
  if (options.showdate) std::fputs(datestamp(options.generated).c_str(), page);
  std::fprintf(page, " by <tt>%s</tt> version %s</em></p>", kProgramName, kVersionNumber);
  if (options.showurl) {
    std::fprintf(page, "\n\t<p align=center><a href=\"%s\">%s</a></p>", kHomePage, kHomePage);
  }
  std::fputs("\n</div>\n", page);
}

}  // namespace brindlemap
