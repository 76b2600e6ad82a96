// Tree runs: a page in every directory of a tree that holds documents (-r).
#pragma once

#include "driver/settings.h"

namespace brindlemap {

// Writes the pages of the tree at the current directory as settings ask, one directory at a
// time, asking the overwrite question once for all of them. A directory that cannot be listed or
// written is reported and left alone while the others go on. Returns the exit status: 0 when
// every page was written, 1 when any directory failed or the question was aborted, 2 after a
// fatal scanner error. progname names the program in reports.
int runtree(Settings& settings, const char* progname);

}  // namespace brindlemap
