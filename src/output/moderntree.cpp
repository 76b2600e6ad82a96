// The parts of a modern tree page that say where it is.
#include "output/moderntree.h"

#include "output/searchindex.h"
#include "text/htmltext.h"

namespace brindlemap {

// Builds the navigation markup of a tree page from one TreePlace, either returned as a string or
// written straight to the page. The ancestors run from the start folder down, so the last entry is
// the parent and an empty list means the start folder itself. Names and addresses go through
// htmlescaped before they enter the markup. The ids and data attributes of the search form are the
// ones kSearchScript looks up.
std::string breadcrumbs(const TreePlace& place) {
  if (place.ancestors.empty()) return "";
  std::string out = "<nav class=\"crumbs\" aria-label=\"Folders above\"><ol>";
  for (const TreeLink& link : place.ancestors) {
    out += "<li><a href=\"" + htmlescaped(link.href) + "\">" + htmlescaped(link.name) + "</a></li>";
  }
  // The check comes first because back() on an empty path is undefined; an empty path gives an
  // item without text.
  out += "<li aria-current=\"page\">" +
         htmlescaped(place.path.empty() ? std::string() : place.path.back()) + "</li></ol></nav>";
  return out;
}

void writesearchbox(const TreePlace& place, FILE* page) {
  const std::string index = htmlescaped(place.root + kSearchIndexName);
  std::fprintf(page,
               "<form class=\"search\" id=\"search-form\" role=\"search\" hidden data-root=\"%s\" "
               "data-index=\"%s\">\n"
               "<label for=\"search\">Search all folders</label>\n"
               "<input type=\"search\" id=\"search\" placeholder=\"Words to find (press /)\" "
               "autocomplete=\"off\" aria-keyshortcuts=\"/\">\n"
               "</form>\n"
               "<div class=\"search-results\" id=\"search-results\" aria-live=\"polite\" "
               "hidden></div>\n",
               htmlescaped(place.root).c_str(), index.c_str());
}

void writefolders(const TreePlace& place, FILE* page) {
  // A folder without subfolders still gets this block below the start, for its link up.
  if (place.subfolders.empty() && place.ancestors.empty()) return;
  std::string out = "<nav class=\"folders\" aria-labelledby=\"folders\">\n";
  out += "<h2 id=\"folders\">Folders</h2>\n";
  if (!place.ancestors.empty()) {
    const TreeLink& parent = place.ancestors.back();
    out += "<p class=\"up\"><a href=\"" + htmlescaped(parent.href) + "\" rel=\"up\">Up to " +
           htmlescaped(parent.name) + "</a></p>\n";
  }
  if (!place.subfolders.empty()) {
    out += "<ul>\n";
    for (const TreeLink& folder : place.subfolders) {
      out += "<li><a href=\"" + htmlescaped(folder.href) + "\">" + htmlescaped(folder.name) +
             "</a> <span class=\"docs\">" + std::to_string(folder.documents) +
             (folder.documents == 1 ? " document" : " documents") + "</span></li>\n";
    }
    out += "</ul>\n";
  }
  out += "</nav>\n";
  std::fputs(out.c_str(), page);
}

}  // namespace brindlemap
