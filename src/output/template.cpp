// Templates: the page written from a template, each tag replaced by its list or credits.
#include "output/template.h"

#include <cstdio>
#include <string>

#include "collect/filelist.h"
#include "text/htmltext.h"
#include "text/messagetext.h"

namespace brindlemap {

Status writetemplate(FileList& list, const PageRequest& request, FILE* page) {
  TemplateFile file(request.templatename, request.verbose);
  if (!file.open()) {
    return Status::failure(
        Failure::kRequest, "could not open Template File " + messagetext(file.name.text) + "!!\n\n");
  }
  file.customstyle = request.customstyle;
  // The filter of one list tag holds for the later ones until another tag sets a filter.
  Filter filter;
  const bool verbose = request.verbose;
  while (file.tag.tagtype != TagKind::kNoTag) {
    const TemplateTag& tag = file.tag;
    switch (file.nexttag(page)) {
      case TagKind::kListTag: {
        if (verbose) std::fputs("list goes here...\n", stderr);
        ListOptions options = request.list;
        options.usemeta = tag.meta != 0;
        options.style = liststyle(tag.liststyle, file.customstyle);
        options.itemstyle = tag.useitemstyle ? tag.itemmarkup.c_str() : nullptr;
        list.sortentries(tag.sortkey, tag.sortdir, tag.natural != 0);
        if (!tag.filtertext.empty()) {
          filter.setfilter(tag.filterkey, tag.filtertext.text, tag.filterexcl != 0);
        }
        options.filter = filter;
        writelist(list, options, page);
        break;
      }
      case TagKind::kDirsTag:
        if (verbose) std::fputs("dirs go here...\n", stderr);
        if (request.dirs != nullptr) {
          writedirs(*request.dirs, liststyle(tag.liststyle, file.customstyle), page);
        }
        break;
      case TagKind::kCreditsTag:
        if (verbose) std::fputs("credits go here.\n", stderr);
        writecredits(CreditsOptions{tag.showdate != 0, tag.showurl != 0, tag.html5 != 0,
                                    request.credits.generated},
                     page);
        break;
      case TagKind::kTitleTag:
        std::fputs(htmltext(request.pagetitle).c_str(), page);
        break;
      default:
        if (verbose) std::fputs("no more template tags...\n", stderr);
        break;
    }
  }
  return Status{};
}

}  // namespace brindlemap
