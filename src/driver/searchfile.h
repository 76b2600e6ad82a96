// Writing a tree's search index into its start directory, replacing only an earlier index.
#pragma once

#include "output/searchindex.h"

namespace brindlemap {

// Writes index as kSearchIndexName in the current directory (the tree's start) through a page
// file (driver/pagefile.h): its temporary file, removed by the ending signals, made durable and
// renamed over the old index (no backup), then the directory made durable. A file of that name
// that is not a regular file or does not begin with kSearchIndexMark is left alone ("PROGNAME:
// search-index.js: not replaced: ..."); an index an earlier version's killed run left under a
// temporary name of its own is removed. Returns 0, or 1 after the page file's messages (or
// "PROGNAME: search-index.js: reason") when the index did not reach its name.
int writesearchfile(const SearchIndex& index, const char* progname);

}  // namespace brindlemap
