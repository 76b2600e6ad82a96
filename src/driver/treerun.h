// Tree runs: a page in every directory of a tree that holds documents (-r).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver/settings.h"

namespace brindlemap {

// Writes the pages of the tree at the current directory as settings ask, one directory at a
// time, asking the overwrite question once for all of them. A directory that cannot be listed or
// written is reported and left alone while the others go on. Returns the exit status: 0 when
// every page was written, 1 when any directory failed or the question was aborted, 2 after a
// fatal scanner error. progname names the program in reports.
// What a tree run did, for the watch's progress lines: each directory where a document was
// opened (not taken from the read cache) or whose page was rewritten, in walk order.
struct TreeOutcome {
  struct Dir {
    size_t index = 0;  // in the walk
    std::string path;  // from the start; "." for the start
    size_t opened = 0;
    bool rewritten = false;
  };
  std::vector<Dir> dirs;
};

struct TreeState;

// One pass of a watch over the tree: only the directories named (paths from the start, "" for
// the start) are listed again, read and their pages written, the others' cache entries carried
// over (and a modern tree's search index, kept in state, updated with the folders read); with
// only null, every directory.
// outcome, when given, receives what the pass did. state, when given, is what the watch keeps
// between passes (driver/treestate.h): the cache then stays in memory and is not written.
struct TreePass {
  const std::vector<std::string>* only = nullptr;
  TreeOutcome* outcome = nullptr;
  TreeState* state = nullptr;
};
int runtree(Settings& settings, const char* progname, const TreePass* pass = nullptr);

}  // namespace brindlemap
