// Writing a tree's search index into its start directory, replacing only an earlier index.
#pragma once

#include "output/searchindex.h"

namespace brindlemap {

// Writes index as kSearchIndexName in the current directory (the tree's start): into a new
// temporary file there, renamed over the old one. A file of that name that is not a regular
// file or does not begin with kSearchIndexMark is left alone. Returns 0, or 1 after a message
// ("PROGNAME: search-index.js: reason") when nothing was written.
int writesearchfile(const SearchIndex& index, const char* progname);

}  // namespace brindlemap
