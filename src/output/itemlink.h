// Item links: the title link, the '|' meta link and the emphasis marks of a description, each
// written by one function into an Appender (a string or a page stream).
#pragma once

#include <string_view>

#include "output/listing.h"
#include "text/appender.h"

namespace brindlemap {

// How an item's link is written.
struct LinkLook {
  bool usemeta = false;     // the link text from the meta description when it yields one
  bool escapetext = false;  // titles and descriptions as text (htmltext), not as markup
};

// Appends <a href="HREF">TEXT</a>; href is encoded already, text is written as it is.
void appendanchor(Appender& out, std::string_view href, std::string_view text);

// Appends text with each '_' and '*' opening or closing (alternately, each mark on its own)
// an <em> or a <strong> span, and with '|' left out when dropbars is set; spans is what is open
// where text starts and is left as what is open where it ends. With escape the bytes between
// marks are written as htmltext, else as they are.
struct Spans {
  bool em = false;
  bool strong = false;
};
void appendemphasis(Appender& out, std::string_view text, Spans& spans, bool escape,
                    bool dropbars = false);
// Appends the closing tags of the spans still open (</em> first), and clears them.
void closespans(Appender& out, Spans& spans);

// Appends the link a meta description makes for a document: the description's emphasis marks
// as spans, and its '|'s placing text before and after the link ("before|link|after",
// "before|link", "|link|after", "|link", or the plain link text). Returns false, appending
// nothing, when the description yields no link text; a description of three pieces after a
// leading '|' is also reported ("bad meta info in FILE") and yields none.
bool appendmetalink(Appender& out, std::string_view description, std::string_view href,
                    std::string_view file, bool escape);

// Appends the item's link: the meta link when look asks for it and it yields one, else the
// title (or, without one, the file name as text) linked to the document.
void appenditemlink(Appender& out, const ListedDocument& document, const LinkLook& look);

}  // namespace brindlemap
