// Overwrite confirmation: asks before existing output files are replaced.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "text/sstring.h"

namespace brindlemap {

// What the question decided; it changes nothing itself.
struct Decision {
  bool go = true;          // false: the run ends (status 1)
  bool consent = false;    // what is there may be replaced (-f, -q, or a yes)
  std::string outputname;  // the name to write: the one asked about, or the alternate given
};

// Asks on the console whether the existing file name may be replaced (not when the settings give
// consent already); a no asks for an alternate name, asked about in turn. further(name), when
// given, names the files a page at name comes with (a sitemap's numbered files): the question
// is asked, and covers them, when any of them exists too. When the run ends the decision's name
// is the last one asked about.
Decision confirmoverwrite(const Settings& settings, const std::string& name,
                          const std::function<std::vector<std::string>(const char*)>& further = {});

// The same question once for the several outputs of one run (names, each in the current
// directory; keeps[k] when names[k] keeps a page of someone else's as its .orig): asked when any
// of them exists, about all that do. Yes replaces them all; there is no alternate name, so no
// and abort both end the run. The decision's name is empty.
Decision confirmoutputs(const Settings& settings, const std::vector<std::string>& names,
                        const std::vector<bool>& keeps);

// The pages of a run that a page name would replace.
struct ExistingPages {
  int pages = 0;    // existing files under that name
  int notours = 0;  // of them, pages this program did not write
  int kept = 0;     // of those, pages that will be kept as NAME.orig (none is there yet)
  std::vector<std::string> others;  // existing files that come with the page, replaced with it
};

// The same dialogue for a whole tree, about settings.outputname: asked once, when existing(name)
// finds any page, about all of them; an alternate name is the page name in every directory.
Decision confirmtree(const Settings& settings,
                     const std::function<ExistingPages(const char*)>& existing);

}  // namespace brindlemap
