// Meta link text: emphasis markup and link texts built from a document's meta description.
#pragma once

#include <cstdio>

#include "text/sstring.h"

namespace brindlemap {

// The description with '_' turned into <em> spans and '*' into <strong> spans.
SString markemphasis(const SString& description);

// Builds the whole link (anchor included) for filename from a marked-up description into link;
// the anchor's href is href when given (encoded), else filename encoded. Returns false when no
// link text can be built; the caller then writes the plain title link.
bool metalink(const SString& marked, const SString& filename, SString& link,
              const char* href = nullptr);

// Writes to page what metalink(markemphasis(description), filename, link, href) puts in link,
// and returns what it returns (false: nothing written). The description is read in place, never
// copied, so a long one costs no memory beyond itself.
bool writemetalink(const char* description, const char* filename, FILE* page,
                   const char* href = nullptr);

}  // namespace brindlemap
