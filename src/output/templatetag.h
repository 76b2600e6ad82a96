// Template insert tags: the arguments of a list or credits tag, and their parser.
#pragma once

#include <cstdint>
#include <string>

#include "collect/filelist.h"
#include "output/liststyle.h"
#include "text/sstring.h"

namespace brindlemap {

// What the latest call of TemplateFile::nexttag (or open) left.
enum class TagKind : int32_t {
  kListTag = 0,
  kCreditsTag = 1,
  kTemplateOpened = 2,
  kNoTag = 3,  // not a tag, or the end of the template
  kTitleTag = 4,  // <!insert title>: the page title
  kDirsTag = 5,   // the links to the other pages of a tree; takes the list tag's style words
  kBreadcrumbsTag = 6,  // a tree page's links to the pages above it (treeplace.h)
};

// The arguments of the latest insert tag. A list tag resets the list fields, a credits tag its
// two flags; the other group keeps what an earlier tag left.
struct TemplateTag {
  TagKind tagtype = TagKind::kTemplateOpened;
  SortKey sortkey = SortKey::kFilename;    // list: the key to sort by
  int32_t sortdir = 0;                     // list: 1 descending, 0 ascending
  SortKey filterkey = SortKey::kFilename;  // list: the filter's key (kFilename without a filter)
  SString filtertext;                      // list: the filter value, empty without a filter
  unsigned char filterexcl = 0;            // list: 1 for the "!=" forms and "olderthan="
  ListStyleId liststyle = ListStyleId::kUnnumbered;  // list and dirs
  unsigned char meta = 0;                            // list: link texts from meta descriptions
  unsigned char natural = 0;                         // list: texts in natural order
  unsigned char useitemstyle = 0;                    // list: items from itemmarkup
  std::string itemmarkup;                            // list: what "itemstyle=" loaded
  unsigned char showdate = 0;                        // credits
  unsigned char showurl = 0;                         // credits
  unsigned char html5 = 0;                           // credits: HTML5 markup
};

// Parses the text that follows "!insert" in a span into tag (a NUL ends the text). Loads custom
// from the file at once for a "liststyle=" argument, and tag.itemmarkup for "itemstyle="; a
// relative name is looked for beside templatename first. Returns true for a list, credits,
// title, dirs or breadcrumbs tag; false, with tagtype kNoTag and "\tnot a template Tag!\n" on standard
// error, otherwise. With verbose, traces the tag on standard error and names, with the tag's
// text, an unknown keyword and each list, dirs or credits argument that means nothing.
bool parsetag(const char* text, TemplateTag& tag, bool verbose, CustomStyle& custom,
              const char* templatename = "");

}  // namespace brindlemap
