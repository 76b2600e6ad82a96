// Meta link text: emphasis markup and link texts built from a document's meta description.
#pragma once

#include "text/sstring.h"

namespace brindlemap {

// The description with '_' turned into <em> spans and '*' into <strong> spans.
SString markemphasis(const SString& description);

// Builds the whole link (anchor included) for filename from a marked-up description into link;
// the anchor's href is href when given (encoded), else filename encoded. Returns false when no
// link text can be built; the caller then writes the plain title link.
bool metalink(const SString& marked, const SString& filename, SString& link,
              const char* href = nullptr);

}  // namespace brindlemap
