// Overwrite confirmation: asks before existing output files are replaced.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "text/sstring.h"

namespace brindlemap {

// Asks on the console whether the existing file name may be replaced; may change
// settings.outputname and settings.overwrite. Returns 0 to go ahead, 1 to abort the run. name is
// a copy, since the dialogue replaces settings.outputname while it runs.
// further(name), when given, names the files a page at name comes with (a sitemap's numbered
// files): the question is asked, and covers them, when any of them exists too.
int confirmoverwrite(SString name, Settings& settings,
                     const std::function<std::vector<std::string>(const char*)>& further = {});

// The same question once for the several outputs of one run (names, each in the current
// directory; keeps[k] when names[k] keeps a page of someone else's as its .orig): asked when any
// of them exists, about all that do. Yes replaces them all (sets settings.overwrite); there is
// no alternate name, so no and abort both end the run. Returns 0 or 1 as above.
int confirmoutputs(Settings& settings, const std::vector<std::string>& names,
                   const std::vector<bool>& keeps);

// The pages of a run that a page name would replace.
struct ExistingPages {
  int pages = 0;    // existing files under that name
  int notours = 0;  // of them, pages this program did not write
  int kept = 0;     // of those, pages that will be kept as NAME.orig (none is there yet)
  std::vector<std::string> others;  // existing files that come with the page, replaced with it
};

// The same dialogue for a whole tree: asked once, when existing(name) finds any page, about all
// of them; an alternate name is the page name in every directory. Returns 0 or 1 as above.
int confirmtree(Settings& settings, const std::function<ExistingPages(const char*)>& existing);

}  // namespace brindlemap
