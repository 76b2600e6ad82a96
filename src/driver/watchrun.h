// --watch: a first run, then a pass over what changed each time the tree's folders say so,
// until SIGINT, SIGTERM or SIGHUP.
#pragma once

#include "driver/settings.h"
#include "driver/treerun.h"

namespace brindlemap {

// One run of the settings (runpass in run.cpp); pass says which directories of a tree run to
// look at and receives what it did (null: a whole run).
using RunPass = int (*)(Settings& settings, const char* progname, const TreePass* pass);

// Follows the tree (-r) or the single directory at the current directory: runs pass once, then
// after each burst of changes runs it again over the folders that changed and those above them
// (every folder after a rescan). The ending signals are held for the whole time, so a pass
// under way always ends whole (its pages in place, the cache written) before the program does.
// Says what each pass did on standard error when it is a terminal or with -v ("12:04:31
// std/collections: 1 changed, listing rewritten"). Returns the first run's status when it
// failed; else 0 once a signal ends the watch, or 1 when the tree cannot be followed.
int runwatch(Settings& settings, const char* progname, RunPass pass);

}  // namespace brindlemap
