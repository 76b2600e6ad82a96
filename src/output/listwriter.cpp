// List writer: a listing's documents as a list in a list style, with its progress.
#include <cstdio>
#include <string>

#include "output/itemlink.h"
#include "output/itemstyle.h"
#include "output/listing.h"
#include "output/parallelwrite.h"
#include "output/writer.h"
#include "text/appender.h"
#include "text/htmltext.h"

namespace brindlemap {

void writelist(const Listing& listing, const ListStyle& style, const LinkLook& look,
               const char* itemstyle, const Progress& progress, FILE* page, int jobs) {
  if (listing.entries == 0) {
    std::fputs("\n<div><p>(no files)</p></div>\n", page);
    return;
  }
  std::fprintf(page, "\n%s\n", style.listopen);
  if (progress.flushlines) std::fflush(page);

  // One item of the page.
  auto writeitem = [&](const ListedDocument& document, FILE* out) {
    Appender to(out);
    to.append('\t');
    to.append(style.itemopen);
    if (itemstyle == nullptr) {
      // Straight to the page: a long title or description is never copied.
      appenditemlink(to, document, look);
    } else {
      std::string link;
      Appender built(link);
      appenditemlink(built, document, look);
      to.append(fillitem(itemstyle, document, link));
    }
    to.append(style.itemclose);
    to.append('\n');
  };

  // Without progress to show and lines to flush, each item depends on its document alone, so
  // the items are formatted on several threads and the page written in order as they are ready.
  const std::vector<ListedDocument>& documents = listing.documents;
  const bool shown = progress.verbose || (!progress.quiet && progress.terminal);
  if (!shown && !progress.flushlines) {
    writeranges(
        documents.size(), jobs,
        [&](size_t begin, size_t end, FILE* out) {
          for (size_t i = begin; i < end; ++i) writeitem(documents[i], out);
        },
        page);
    std::fprintf(page, "%s\n", style.listclose);
    return;
  }

  ListProgress dots(listing, progress);
  for (size_t k = 0; k < documents.size(); ++k) {
    dots.before(k);
    writeitem(documents[k], page);
    if (progress.flushlines) std::fflush(page);
    dots.item(k);
  }
  dots.end();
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
