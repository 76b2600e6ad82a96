// Templates: the page written from a template, each tag replaced by its list or credits.
#include "output/template.h"
#include "output/moderntree.h"

#include <cstdio>
#include <string>

#include "collect/filelist.h"
#include "text/htmltext.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

Status writetemplate(const Listing& listing, const TemplateOptions& options, FILE* page) {
  TemplateFile file(options.templatename, options.progress.verbose);
  if (!file.open()) {
    return Status::failure(
        Failure::kRequest, "could not open Template File " + messagepath(file.name.text) + "!!\n\n");
  }
  file.customstyle = options.customstyle;
  // The filter of one list tag holds for the later ones until another tag sets a filter.
  Filter filter;
  const bool verbose = options.progress.verbose;
  while (file.tag.tagtype != TagKind::kNoTag) {
    const TemplateTag& tag = file.tag;
    switch (file.nexttag(page)) {
      case TagKind::kListTag: {
        if (verbose) reportline("list goes here...\n");
        if (!tag.filtertext.empty()) {
          filter.setfilter(tag.filterkey, tag.filtertext.text, tag.filterexcl != 0);
        }
        // Each list tag has its own order and filter: the source is sorted, and the tag's
        // listing made by the one selection.
        Listing tagged;
        if (listing.source != nullptr) {
          listing.source->sortentries(tag.sortkey, tag.sortdir, tag.natural != 0);
          Selection selection = listing.selection;
          selection.filter = filter;
          tagged = makelisting(*listing.source, selection);
        }
        const LinkLook look{tag.meta != 0, options.escapetext};
        writelist(listing.source != nullptr ? tagged : listing,
                  liststyle(tag.liststyle, file.customstyle), look,
                  tag.useitemstyle ? tag.itemmarkup.c_str() : nullptr, options.progress, page);
        break;
      }
      case TagKind::kDirsTag:
        if (verbose) reportline("dirs go here...\n");
        writedirs(listing.dirs, liststyle(tag.liststyle, file.customstyle), page);
        break;
      case TagKind::kBreadcrumbsTag:
        // Nothing outside a tree run and on the tree's start page.
        if (listing.place != nullptr) std::fputs(breadcrumbs(*listing.place).c_str(), page);
        break;
      case TagKind::kCreditsTag:
        if (verbose) reportline("credits go here.\n");
        writecredits(CreditsOptions{tag.showdate != 0, tag.showurl != 0, tag.html5 != 0,
                                    options.generated},
                     page);
        break;
      case TagKind::kTitleTag:
        std::fputs(htmltext(options.pagetitle).c_str(), page);
        break;
      default:
        if (verbose) reportline("no more template tags...\n");
        break;
    }
  }
  return Status{};
}

}  // namespace brindlemap
