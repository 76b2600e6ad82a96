// What a watch keeps of a tree between its passes, so that a pass costs what changed.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "collect/treewalk.h"
#include "driver/cachefile.h"
#include "output/searchindex.h"

namespace brindlemap {

// Owned by the watch, filled by the tree passes (runtree), which alone change it.
struct TreeState {
  // The read cache, made (and its file read) by the first pass; later passes look documents up
  // in it in memory. A pass leaves writing the file to the watch (RunCache::unsaved/write).
  std::unique_ptr<RunCache> cache;
  // A modern tree's search index as last written, kept for updates; null when the next pass is
  // to read every folder and write it whole.
  std::unique_ptr<SearchIndex> search;
  // The folders whose documents the index holds, paths from the start, sorted.
  std::vector<std::string> folders;
  // The last pass's walk, of which the next lists again only the folders it looks at.
  std::vector<TreeDir> dirs;
  // Each folder's page name (its own page's, or its listing's beside a page of someone else's),
  // by path from the start: looked at again only in the folders a pass reads.
  std::unordered_map<std::string, std::string> pagenames;
};

}  // namespace brindlemap
