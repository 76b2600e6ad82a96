// Overwrite confirmation: asks before existing output files are replaced.
#pragma once

#include <functional>

#include "driver/settings.h"
#include "text/sstring.h"

namespace brindlemap {

// Asks on the console whether the existing file name may be replaced; may change
// settings.outputname and settings.overwrite. Returns 0 to go ahead, 1 to abort the run. name is
// a copy, since the dialogue replaces settings.outputname while it runs.
int confirmoverwrite(SString name, Settings& settings);

// The pages of a run that a page name would replace.
struct ExistingPages {
  int pages = 0;    // existing files under that name
  int notours = 0;  // of them, pages this program did not write
  int kept = 0;     // of those, pages that will be kept as NAME.orig (none is there yet)
};

// The same dialogue for a whole tree: asked once, when existing(name) finds any page, about all
// of them; an alternate name is the page name in every directory. Returns 0 or 1 as above.
int confirmtree(Settings& settings, const std::function<ExistingPages(const char*)>& existing);

}  // namespace brindlemap
