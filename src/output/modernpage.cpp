// Modern page writer: an HTML5 page with the documents as a table, a filter box and sortable
// headings.
#include "output/modernpage.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "output/cleantext.h"
#include "output/itemlink.h"
#include "output/listing.h"
#include "output/modernstyle.h"
#include "output/moderntree.h"
#include "text/identity.h"
#include "output/writer.h"
#include "text/htmltext.h"
#include "text/humansize.h"
#include "text/isotime.h"
#include "text/appender.h"
#include "text/datetext.h"

namespace brindlemap {

namespace {

// The rows come in groups of this many, one tbody each: the browser lays out only the groups
// near the screen, and the script places sorted rows group by group (see the modern script).
constexpr size_t kRowsPerGroup = 100;

// The table's columns, in page order. A column that no listed document fills is left out; the
// description column also gives way to the link with -m, which already shows it.
enum class Column { kTitle, kDescription, kFile, kSize, kModified, kCategory, kAuthor, kDate };

struct ColumnInfo {
  Column column;
  const char* heading;
  const char* type;  // how the script sorts it: text, number or date
  SortKey key;       // the key whose order the column shows
  const char* name;  // the sort's name in the page's address (#sort=size-desc)
  const char* cls;   // the cells' class, which gives the column its width
};

constexpr ColumnInfo kColumns[] = {
    {Column::kTitle, "Title", "text", SortKey::kTitle, "title", "title"},
    {Column::kDescription, "Description", "text", SortKey::kDescription, "description", "desc"},
    {Column::kFile, "File", "text", SortKey::kFilename, "file", "file"},
    {Column::kSize, "Size", "number", SortKey::kSize, "size", "num"},
    {Column::kModified, "Modified", "number", SortKey::kMtime, "modified", "when"},
    {Column::kCategory, "Category", "text", SortKey::kCategory, "category", "meta"},
    {Column::kAuthor, "Author", "text", SortKey::kAuthor, "author", "meta"},
    {Column::kDate, "Date", "date", SortKey::kDate, "date", "meta date"},
};

std::vector<const ColumnInfo*> columnsfor(const Listing& listing, bool usemeta) {
  bool has[5] = {false, false, false, false, false};
  for (const ListedDocument& d : listing.documents) {
    has[0] = has[0] || !d.category().empty();
    has[1] = has[1] || !d.author().empty();
    has[2] = has[2] || !d.date().empty();
    has[3] = has[3] || !d.summary().empty();
    has[4] = has[4] || d.mtimeknown;
  }
  std::vector<const ColumnInfo*> columns;
  for (const ColumnInfo& info : kColumns) {
    if (info.column == Column::kDescription && (usemeta || !has[3])) continue;
    if (info.column == Column::kModified && !has[4]) continue;
    if (info.column == Column::kCategory && !has[0]) continue;
    if (info.column == Column::kAuthor && !has[1]) continue;
    if (info.column == Column::kDate && !has[2]) continue;
    columns.push_back(&info);
  }
  return columns;
}

// The part of every title the page shows once above the table: its shared prefix and suffix
// (plain text, separators included), each empty when there is none.
struct SharedTitle {
  std::string prefix;
  std::string suffix;
};

void cell(std::string& row, Column column, const ListedDocument& document, bool usemeta,
          const SharedTitle& shared) {
  Appender out(row);
  char number[64];
  switch (column) {
    case Column::kTitle: {
      row += "<td class=\"title\">";
      if (usemeta && !document.descriptionhtml().empty()) {
        appenditemlink(out, document, LinkLook{usemeta, true});
        row += "</td>";
        break;
      }
      // The title a reader sees, as text; one without the page's shared prefix or suffix keeps
      // its whole text in a tooltip.
      const std::string_view shown = document.shown();
      std::string_view part = shown;
      if (!shared.prefix.empty() && part.starts_with(shared.prefix)) {
        part.remove_prefix(shared.prefix.size());
      }
      if (!shared.suffix.empty() && part.ends_with(shared.suffix)) {
        part.remove_suffix(shared.suffix.size());
      }
      row += "<a href=\"" + htmlescaped(document.link) + "\"";
      if (part.size() != shown.size()) row += " title=\"" + htmlescaped(shown) + "\"";
      row += ">" + htmlescaped(part) + "</a></td>";
      break;
    }
    case Column::kDescription: {
      row += "<td class=\"desc\">";
      if (document.summarysource() == SummarySource::kDescription) {
        // The head's description as text, its marks as markup (a word's underscore kept,
        // backtick spans as code) and the bars that place a link left out.
        std::string text = htmltext(document.descriptionhtml());
        std::erase(text, '|');
        row += markinline(text);
      } else {
        // Any other summary is what the page says, as it says it.
        appendhtmlescaped(row, document.summary());
      }
      row += "</td>";
      break;
    }
    case Column::kFile:
      row += "<td class=\"file\">";
      appendhtmlescaped(row, document.file());
      row += "</td>";
      break;
    case Column::kSize:
      std::snprintf(number, sizeof number, "%" PRId64, document.size());
      row += "<td class=\"num\" data-key=\"" + std::string(number) + "\"><span title=\"" +
             number + (document.size() == 1 ? " byte" : " bytes") + "\">" +
             humansize(static_cast<uint64_t>(document.size() < 0 ? 0 : document.size())) +
             "</span></td>";
      break;
    case Column::kModified: {
      if (document.mtime().tv_sec == 0 && document.mtime().tv_nsec == 0) {
        row += "<td class=\"when\" data-key=\"0\"></td>";
        break;
      }
      const time_t seconds = document.mtime().tv_sec;
      std::snprintf(number, sizeof number, "%lld.%09ld", static_cast<long long>(seconds),
                    static_cast<long>(document.mtime().tv_nsec));
      const std::string iso = isotime(seconds, 0, TimeZone::local);
      row += "<td class=\"when\" data-key=\"" + std::string(number) + "\">";
      if (!iso.empty()) {
        row += "<time datetime=\"" + iso + "\">" + displaytime(seconds, TimeZone::local) +
               "</time>";
      }
      row += "</td>";
      break;
    }
    case Column::kCategory:
      row += "<td class=\"meta\">";
      appendhtmltext(row, document.category());
      row += "</td>";
      break;
    case Column::kAuthor:
      row += "<td class=\"meta\">";
      appendhtmltext(row, document.author());
      row += "</td>";
      break;
    case Column::kDate:
      // The sort key is the program's order of dates, so the page's sort agrees with --sort.
      row += "<td class=\"meta date\" data-key=\"" + datesortkey(document.entry->date.text) +
             "\">";
      if (document.hasday) {
        // The day as the other dates of the page read, the text as typed in a tooltip.
        std::snprintf(number, sizeof number, "%04d-%02d-%02d", document.day.year,
                      document.day.month, document.day.day);
        row += "<time datetime=\"" + std::string(number) + "\" title=\"";
        appendhtmltext(row, document.date());
        row += "\">" + std::string(number) + "</time>";
      } else {
        appendhtmltext(row, document.date());
      }
      row += "</td>";
      break;
  }
}

// The heading that shows the list's present order: the sort key's column, or the file name's
// for the listing's own order.
const char* ariasort(const ColumnInfo& info, const ShownOrder& order) {
  const SortKey key = order.sorted ? order.key : SortKey::kFilename;
  if (info.key != key) return nullptr;
  return order.sorted && order.direction == 1 ? "descending" : "ascending";
}

void writehead(const ModernPageOptions& options, const std::string& title, FILE* page) {
  const PageLook& look = options.look;
  const char* charset = look.charset[0] != '\0' ? look.charset : "utf-8";
  std::fprintf(page, "<!DOCTYPE html>\n<html lang=\"%s\">\n<head>\n",
               htmltext(options.lang).c_str());
  std::fprintf(page, "<meta charset=\"%s\">\n", htmltext(charset).c_str());
  std::fputs("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n", page);
  std::fprintf(page, "<meta name=\"generator\" content=\"%s\">\n", kVersionLine);
  std::fprintf(page, "<title>%s</title>\n", title.c_str());
  if (options.feedhref[0] != '\0') {
    std::fprintf(page, "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"%s\">\n",
                 htmltext(options.feedhref).c_str());
  }
  if (look.usestyle) {
    if (look.styleurl[0] != '\0') {
      std::fprintf(page, "<link rel=\"stylesheet\" href=\"%s\">\n",
                   htmltext(look.styleurl).c_str());
    } else {
      std::fprintf(page, "<style>%s</style>\n", kModernStyleSheet);
    }
  }
  std::fputs("</head>\n", page);
}

void writefooter(const CreditsOptions& credits, FILE* page) {
  std::fputs("<footer>\n<p>Generated ", page);
  const time_t now = credits.generated;
  if (credits.showdate) {
    const std::string iso = now != static_cast<time_t>(-1) ? isotime(now, 0, TimeZone::local) : "";
    if (iso.empty()) {
      std::fputs("(date and time unknown) ", page);
    } else {
      std::fprintf(page, "<time datetime=\"%s\">%s</time> ", iso.c_str(),
                   displaytime(now, TimeZone::local).c_str());
    }
  }
  std::fprintf(page, "by %s version %s", kProgramName, kVersionNumber);
  if (credits.showurl) std::fprintf(page, " &middot; <a href=\"%s\">%s</a>", kHomePage, kHomePage);
  std::fputs("</p>\n</footer>\n", page);
}

// What every title of the listing shares at its start and its end.
SharedTitle sharedtitle(const Listing& listing) {
  std::vector<std::string_view> titles;
  titles.reserve(listing.documents.size());
  for (const ListedDocument& d : listing.documents) titles.push_back(d.shown());
  SharedTitle shared;
  const size_t suffix = titlesuffix(titles);
  if (suffix > 0) shared.suffix = titles[0].substr(titles[0].size() - suffix);
  const size_t prefix = titleprefix(titles);
  // A prefix that would meet the suffix leaves the titles nothing: the suffix alone folds.
  if (prefix > 0 && std::all_of(titles.begin(), titles.end(), [&](std::string_view t) {
        return t.size() > prefix + suffix;
      })) {
    shared.prefix = titles[0].substr(0, prefix);
  }
  return shared;
}

// "1 redirect page not listed", "21,986 redirect pages not listed".
std::string redirectline(size_t count) {
  const std::string plain = std::to_string(count);
  std::string digits;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) digits += ',';
    digits += plain[i];
  }
  return digits + (count == 1 ? " redirect page not listed" : " redirect pages not listed");
}

}  // namespace

Status writemodernpage(const Listing& listing, const ModernPageOptions& options, FILE* page) {
  const TreePlace* place = listing.place;
  // A page below a tree's start is named by its folder's path.
  const std::string title = htmltext(options.look.pagetitle);
  const std::string heading =
      place != nullptr && !place->path.empty() ? htmlescaped(placepath(*place)) : title;
  writehead(options, heading == title ? title : heading + " \u2014 " + title, page);
  std::fputs("<body>\n<header>\n", page);
  if (place != nullptr) std::fputs(breadcrumbs(*place).c_str(), page);
  std::fprintf(page, "\n<h1>%s</h1>\n", heading.c_str());
  const SharedTitle shared = options.fulltitles ? SharedTitle{} : sharedtitle(listing);
  if (!shared.prefix.empty()) {
    std::fprintf(page, "<p class=\"suffix\">%s</p>\n",
                 htmlescaped(prefixtext(shared.prefix, shared.prefix.size())).c_str());
  }
  if (!shared.suffix.empty()) {
    std::fprintf(page, "<p class=\"suffix\">%s</p>\n",
                 htmlescaped(suffixtext(shared.suffix, shared.suffix.size())).c_str());
  }
  if (place != nullptr && place->search) writesearchbox(*place, page);
  std::fputs("</header>\n<main>\n", page);
  if (place != nullptr) writefolders(*place, page);
  if (listing.overview && !listing.documents.empty()) {
    // The folder's own page, as its authors wrote it: the way in before the list.
    const ListedDocument& own = listing.documents.front();
    std::fprintf(page, "<p class=\"up\"><a href=\"%s\">About this folder</a>: %s</p>\n",
                 htmlescaped(own.link).c_str(), htmlescaped(own.shown()).c_str());
  }

  const bool usemeta = options.usemeta;
  const std::vector<const ColumnInfo*> columns = columnsfor(listing, usemeta);
  const bool empty = listing.documents.empty();
  const bool folders = place != nullptr && !place->subfolders.empty();
  if (folders && !empty) std::fputs("<h2>Documents</h2>\n", page);
  if (empty) {
    std::fputs("<p class=\"empty\">(no files)</p>\n", page);
  } else {
    std::fputs(
        "<div class=\"tools\" id=\"tools\" hidden>\n"
        "<label for=\"filter\">Filter</label>\n"
        "<input type=\"search\" id=\"filter\" placeholder=\"Type to narrow the list\" "
        "autocomplete=\"off\">\n"
        "<span class=\"count\" id=\"count\" aria-live=\"polite\"></span>\n"
        "</div>\n",
        page);
    std::fputs("<table id=\"documents\">\n<thead>\n<tr>", page);
    for (const ColumnInfo* info : columns) {
      std::fprintf(page, "<th scope=\"col\" class=\"%s\" data-type=\"%s\" data-sort=\"%s\"",
                   info->cls, info->type, info->name);
      if (const char* sort = ariasort(*info, options.order)) std::fprintf(page, " aria-sort=\"%s\"", sort);
      std::fprintf(page, ">%s</th>", info->heading);
    }
    std::fputs("</tr>\n</thead>\n", page);
    // The same progress on standard error as the classic list gives.
    ListProgress progress(listing, options.progress);
    std::string row;
    for (size_t k = 0; k < listing.documents.size(); ++k) {
      row = k % kRowsPerGroup == 0 ? (k == 0 ? "<tbody>\n" : "</tbody>\n<tbody>\n") : "";
      row += "<tr>";
      for (const ColumnInfo* info : columns) {
        cell(row, info->column, listing.documents[k], usemeta, shared);
      }
      row += "</tr>\n";
      std::fwrite(row.data(), 1, row.size(), page);
      progress.item(k);
    }
    progress.end();
    std::fputs("</tbody>\n</table>\n", page);
  }
  if (listing.redirects > 0) {
    std::fprintf(page, "<p class=\"empty\">%s</p>\n", redirectline(listing.redirects).c_str());
  }
  // A tree's start page counts the whole tree's as well, when there are more below it.
  if (listing.treeredirects > listing.redirects) {
    std::fprintf(page, "<p class=\"empty\">%s in the whole tree</p>\n",
                 redirectline(listing.treeredirects).c_str());
  }
  // A tree run's links to the parent's and the subdirectories' pages, when no place says
  // more.
  if (place == nullptr && !listing.dirs.empty()) {
    std::fputs("<nav class=\"dirs\">", page);
    writedirs(listing.dirs, kBuiltinStyles[0], page);
    std::fputs("</nav>\n", page);
  }
  std::fputs("</main>\n", page);
  writefooter(options.credits, page);
  if (!empty) std::fprintf(page, "<script>%s</script>\n", kModernScript);
  if (place != nullptr && place->search) std::fprintf(page, "<script>%s</script>\n", kSearchScript);
  std::fputs("</body>\n</html>\n", page);
  return Status{};
}

}  // namespace brindlemap
