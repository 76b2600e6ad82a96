// Folders of a tree run that need no look beyond the status of their files: none of what their
// page is made from changed since the cache recorded it, so the page is neither made nor read.
//
// Calling sequence (tree runs of the built-in classic page, with a read cache):
//   std::vector<FolderLook> looks = lookatfolders(settings, dirs, pages, pagenames,
//                                                 cachefolders(dirs), startfd, cache, jobs);
//   a folder with looks[index].skip keeps its page and cache entries (RunCache::carry); any
//   other is read and its page made, and looks[index].inputs goes into its record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collect/readcache.h"
#include "collect/treewalk.h"
#include "driver/cachefile.h"
#include "driver/settings.h"

namespace brindlemap {

// Whether the run's pages can be known unchanged from their inputs' digest alone: the classic
// built-in page without a trace (-v says what each page holds) and without a template (whose
// file and what it includes are read anew each run). The modern tree's search index needs
// every folder read.
bool canskipfolders(const Settings& settings, bool searching);

// What was found of one folder, and whether its page is left as it is.
struct FolderLook {
  uint64_t inputs = 0;  // digest of everything its page is made from; 0: not to be trusted
  bool skip = false;    // inputs and the page at its name are what the cache recorded
};

// Looks at every folder of pages (indexes into dirs; incache: each one's name in the cache) on
// jobs threads: the status of each of its names, of its page, NAME.bak and NAME.orig, through
// handles opened from startfd. A name that
// is not a plain file (or cannot be looked at), or one changed within the tick the folder was
// read under, makes the folder's inputs 0. Returns one entry per index of dirs (those not in
// pages: inputs 0, no skip).
std::vector<FolderLook> lookatfolders(const Settings& settings, const std::vector<TreeDir>& dirs,
                                      const std::vector<size_t>& pages,
                                      const std::vector<std::string>& pagenames,
                                      const std::vector<std::string>& incache, int startfd,
                                      const RunCache& cache, int jobs);

// The page at name in dirfd, when it is a regular file there whose status did not change
// within tick: what a record keeps of it. Empty otherwise.
CacheKey pagekey(int dirfd, const std::string& name, const struct timespec& tick);

}  // namespace brindlemap
