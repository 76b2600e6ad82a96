// List writer: a listing's documents as a list in a list style, with its progress.
#include <cstdio>
#include <string>

#include "output/itemlink.h"
#include "output/itemstyle.h"
#include "output/listing.h"
#include "output/writer.h"
#include "text/appender.h"
#include "text/htmltext.h"

namespace brindlemap {

void writelist(const Listing& listing, const ListStyle& style, const LinkLook& look,
               const char* itemstyle, const Progress& progress, FILE* page) {
  if (listing.entries == 0) {
    std::fputs("\n<div><p>(no files)</p></div>\n", page);
    return;
  }
  std::fprintf(page, "\n%s\n", style.listopen);
  if (progress.flushlines) std::fflush(page);
  ListProgress shown(listing, progress);
  Appender out(page);
  std::string link;
  for (size_t k = 0; k < listing.documents.size(); ++k) {
    const ListedDocument& document = listing.documents[k];
    shown.before(k);
    out.append('\t');
    out.append(style.itemopen);
    if (itemstyle == nullptr) {
      // Straight to the page: a long title or description is never copied.
      appenditemlink(out, document, look);
    } else {
      link.clear();
      Appender built(link);
      appenditemlink(built, document, look);
      out.append(fillitem(itemstyle, document, link));
    }
    out.append(style.itemclose);
    out.append('\n');
    if (progress.flushlines) std::fflush(page);
    shown.item(k);
  }
  shown.end();
  std::fprintf(page, "%s\n", style.listclose);
  if (progress.flushlines) std::fflush(page);
}

void writedirs(const std::vector<DirLink>& dirs, const ListStyle& style, FILE* page) {
  if (dirs.empty()) return;
  std::fprintf(page, "\n%s\n", style.listopen);
  Appender out(page);
  for (const DirLink& dir : dirs) {
    out.append('\t');
    out.append(style.itemopen);
    appendanchor(out, dir.href, htmlescaped(dir.text));
    out.append(style.itemclose);
    out.append('\n');
  }
  std::fprintf(page, "%s\n", style.listclose);
  std::fflush(page);
}

}  // namespace brindlemap
