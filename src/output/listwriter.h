// List writer helpers: how file names are written into links so that every link opens its file.
#pragma once

#include "text/sstring.h"

namespace brindlemap {

// The file name as an href value: every byte outside A-Z a-z 0-9 and - . _ ~ ! $ ' ( ) * + , ; =
// @ becomes %XX (upper-case hex), so the name is always read as one relative path and never as
// a scheme, query, fragment or the end of the attribute. The caller owns the result.
SString hrefescape(const char* filename);

// The text with & < > " written as &amp; &lt; &gt; &quot;, for a file name shown as link text.
// The caller owns the result.
SString htmlescape(const char* text);

// "<a href=\"" + hrefescape(filename) + "\">" + linktext + "</a>"; the caller owns the result.
SString anchor(const char* filename, const char* linktext);

// "<a href=\"" + href + "\">" + linktext + "</a>" for an href already encoded.
SString anchorhref(const char* href, const char* linktext);

}  // namespace brindlemap
