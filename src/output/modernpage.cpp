// Modern page writer: an HTML5 page with the documents as a table, a filter box and sortable
// headings.
#include "output/modernpage.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "output/href.h"
#include "output/listwriter.h"
#include "output/metalink.h"
#include "output/modernstyle.h"
#include "output/pagewriter.h"
#include "text/identity.h"
#include "output/writer.h"
#include "text/htmltext.h"
#include "text/humansize.h"
#include "text/isotime.h"
#include "text/messagetext.h"

namespace brindlemap {

namespace {

// The table's columns, in page order. The three meta columns are shown only when some listed
// document has the text; the description column gives way to the link with -m, which already
// shows it.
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

bool listed(const FileEntry& entry, const ListOptions& options) {
  return !isoldoutput(entry, options) && !options.filter.excludes(entry);
}

std::vector<const ColumnInfo*> columnsfor(const std::vector<const FileEntry*>& shown,
                                          bool usemeta) {
  bool has[3] = {false, false, false};
  for (const FileEntry* e : shown) {
    has[0] = has[0] || !e->category.empty();
    has[1] = has[1] || !e->author.empty();
    has[2] = has[2] || !e->date.empty();
  }
  std::vector<const ColumnInfo*> columns;
  for (const ColumnInfo& info : kColumns) {
    if (info.column == Column::kDescription && usemeta) continue;
    if (info.column == Column::kCategory && !has[0]) continue;
    if (info.column == Column::kAuthor && !has[1]) continue;
    if (info.column == Column::kDate && !has[2]) continue;
    columns.push_back(&info);
  }
  return columns;
}

// A description as the page shows it: text, with its emphasis marks as markup and the bars
// that place a link left out.
std::string descriptiontext(const SString& description) {
  std::string text = markemphasis(SString(htmltext(description.text).c_str())).text;
  std::string out;
  for (char c : text) {
    if (c != '|') out += c;
  }
  return out;
}

// The title cell's link: from the meta description with -m when it yields one, else the title,
// else the file name.
std::string titlelink(const FileEntry& entry, const ListOptions& options) {
  const std::string href = documenthref(entry.filename.text, options.links);
  if (options.usemeta) {
    SString link;
    SString escaped(htmltext(entry.description.text).c_str());
    if (metalink(markemphasis(escaped), entry.filename, link, href.c_str())) return link.text;
  }
  const std::string text = entry.title.empty() ? htmlescaped(entry.filename.text)
                                               : htmltext(entry.title.text);
  return anchorhref(href.c_str(), text.c_str()).text;
}

bool timeknown(const FileEntry& entry) {
  return entry.mtime.tv_sec != 0 || entry.mtime.tv_nsec != 0;
}

void cell(std::string& row, Column column, const FileEntry& entry, const ListOptions& options) {
  char number[64];
  switch (column) {
    case Column::kTitle:
      row += "<td class=\"title\">" + titlelink(entry, options) + "</td>";
      break;
    case Column::kDescription:
      row += "<td class=\"desc\">" + descriptiontext(entry.description) + "</td>";
      break;
    case Column::kFile:
      row += "<td class=\"file\">" + htmlescaped(entry.filename.text) + "</td>";
      break;
    case Column::kSize:
      std::snprintf(number, sizeof number, "%" PRId64, entry.size);
      row += "<td class=\"num\" data-key=\"" + std::string(number) + "\"><span title=\"" +
             number + (entry.size == 1 ? " byte" : " bytes") + "\">" +
             humansize(static_cast<uint64_t>(entry.size < 0 ? 0 : entry.size)) +
             "</span></td>";
      break;
    case Column::kModified: {
      if (!timeknown(entry)) {
        row += "<td class=\"when\" data-key=\"0\"></td>";
        break;
      }
      const time_t seconds = entry.mtime.tv_sec;
      std::snprintf(number, sizeof number, "%lld.%09ld", static_cast<long long>(seconds),
                    static_cast<long>(entry.mtime.tv_nsec));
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
      row += "<td class=\"meta\">" + htmltext(entry.category.text) + "</td>";
      break;
    case Column::kAuthor:
      row += "<td class=\"meta\">" + htmltext(entry.author.text) + "</td>";
      break;
    case Column::kDate:
      row += "<td class=\"meta date\">" + htmltext(entry.date.text) + "</td>";
      break;
  }
}

// The heading that shows the list's present order: the sort key's column, or the file name's
// for the listing's own order.
const char* ariasort(const ColumnInfo& info, const PageRequest& request) {
  const SortKey key = request.sorted ? request.sortkey : SortKey::kFilename;
  if (info.key != key) return nullptr;
  return request.sorted && request.sortdir == 1 ? "descending" : "ascending";
}

void writehead(const PageRequest& request, const std::string& title, FILE* page) {
  const char* charset = request.charset[0] != '\0' ? request.charset : "utf-8";
  std::fprintf(page, "<!DOCTYPE html>\n<html lang=\"%s\">\n<head>\n",
               htmltext(request.lang).c_str());
  std::fprintf(page, "<meta charset=\"%s\">\n", htmltext(charset).c_str());
  std::fputs("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n", page);
  std::fprintf(page, "<meta name=\"generator\" content=\"%s\">\n", kVersionLine);
  std::fprintf(page, "<title>%s</title>\n", title.c_str());
  if (request.usestyle) {
    if (request.styleurl[0] != '\0') {
      std::fprintf(page, "<link rel=\"stylesheet\" href=\"%s\">\n",
                   htmltext(request.styleurl).c_str());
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

}  // namespace

Status writemodernpage(FileList& list, const PageRequest& request, FILE* page) {
  const ListOptions& options = request.list;
  const std::string title = htmltext(request.pagetitle);
  writehead(request, title, page);
  std::fprintf(page, "<body>\n<header>\n<h1>%s</h1>\n</header>\n<main>\n", title.c_str());

  std::vector<const FileEntry*> shown;
  for (const FileEntry& e : list) {
    if (listed(e, options)) {
      shown.push_back(&e);
    } else if (options.verbose) {
      std::fprintf(stderr, "skipping %s\n", messagetext(e.filename.text).c_str());
    }
  }
  const std::vector<const ColumnInfo*> columns = columnsfor(shown, options.usemeta);
  if (shown.empty()) {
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
      if (const char* sort = ariasort(*info, request)) std::fprintf(page, " aria-sort=\"%s\"", sort);
      std::fprintf(page, ">%s</th>", info->heading);
    }
    std::fputs("</tr>\n</thead>\n<tbody>\n", page);
    // The same progress on standard error as the classic list gives.
    static const char* const kFrames[] = {"\r  -\t", "\r  \\\t", "\r  |\t", "\r  /\t"};
    int spinner = 0;
    for (const FileEntry* e : shown) {
      std::string row = "<tr>";
      for (const ColumnInfo* info : columns) cell(row, info->column, *e, options);
      row += "</tr>\n";
      std::fputs(row.c_str(), page);
      if (options.verbose) {
        std::fputs(".", stderr);
      } else if (!options.quiet && options.terminal) {
        std::fputs(kFrames[spinner], stderr);
        spinner = (spinner + 1) % 4;
      }
    }
    if (!options.quiet && (options.verbose || options.terminal)) std::fputs("\r   \t\n", stderr);
    std::fputs("</tbody>\n</table>\n", page);
  }
  // A tree run's links to the parent's and the subdirectories' pages.
  if (request.dirs != nullptr && !request.dirs->empty()) {
    std::fputs("<nav class=\"dirs\">", page);
    writedirs(*request.dirs, kBuiltinStyles[0], page);
    std::fputs("</nav>\n", page);
  }
  std::fputs("</main>\n", page);
  writefooter(request.credits, page);
  if (!shown.empty()) std::fprintf(page, "<script>%s</script>\n", kModernScript);
  std::fputs("</body>\n</html>\n", page);
  return Status{};
}

}  // namespace brindlemap
