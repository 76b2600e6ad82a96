// Writing a tree's search index into its start directory, replacing only an earlier index.
#pragma once

#include "output/searchindex.h"

namespace brindlemap {

// Writes index into the current directory (the tree's start): the pieces into kSearchPieceDir
// (made when missing), each through a temporary file renamed into place (a piece already there
// with the same name and bytes is kept), all made durable, then the root kSearchIndexName
// through a page file (driver/pagefile.h; no backup), and last removes the pieces the new root
// does not name (after an update of an index kept for them, the pieces it replaced). A reader
// sees the old root and its pieces or the new root and its pieces. A root that is not a regular
// file or does not begin with kSearchIndexMark, or a piece directory that is
// not a directory, is left alone. Returns 0, or 1 after a message ("PROGNAME: NAME: reason",
// or the page file's for the root) when the new root was not put in place. Unless fresh, a
// whole write scores with the statistics the old root recorded while they are near its own
// (SearchIndex::reusestatistics).
int writesearchfile(SearchIndex& index, const char* progname, bool fresh);

}  // namespace brindlemap
