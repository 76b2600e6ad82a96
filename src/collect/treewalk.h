// Tree walk: the directories below a start directory that hold documents, directly or deeper.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "collect/namepattern.h"

namespace brindlemap {

// One directory of the walk. Owns its texts.
struct TreeDir {
  std::string path;                // from the start: "." for the start, else "a/b"
  std::string name;                // its last part ("." for the start)
  std::vector<std::string> names;  // its documents, in byte order
  std::vector<size_t> subdirs;     // indexes of its subdirectories that hold documents, by name
  size_t parent = 0;               // index of its parent (the start's is 0, itself)
  size_t depth = 0;                // 0 for the start
  bool listed = false;             // its listing succeeded
  bool hasdocuments = false;       // documents here or in a subdirectory below
};

// Walks the tree at start ("." or a path without a trailing slash), descending at most maxdepth
// levels (negative: no limit), and returns its directories, the start first, each before its
// subdirectories. Directories whose names begin with '.' and symbolic links are not entered; a
// directory reached a second time (same device and inode, as through a bind mount) is left
// out. A directory that cannot be opened or listed is reported on standard error ("a/b: reason",
// control bytes of the name made visible) and kept with listed false and nothing below it;
// failures counts them. The start is always the first entry, also when it cannot be listed.
std::vector<TreeDir> walktree(const char* start, int maxdepth, const NamePatterns& patterns,
                              int& failures);

}  // namespace brindlemap
