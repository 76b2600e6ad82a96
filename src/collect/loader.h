// Loading the document list on several threads, with everything a user sees as one thread has it.
#pragma once

#include "collect/filelist.h"
#include "collect/namepattern.h"
#include "text/status.h"

namespace brindlemap {

// The most threads a run reads on unless told otherwise, and the most it ever reads on.
inline constexpr int kDefaultJobsLimit = 8;
inline constexpr int kMaxJobs = 64;

// The threads a run reads documents on by default: the online processors, 1 to
// kDefaultJobsLimit.
int defaultjobs();

// Fills the empty list as list.load(scanner, directory, verbose, patterns) does: the same
// entries in the same order with the same texts, the same messages and verbose dots on standard
// error in the same order, and the same Status (a failed listing, or a fatal document error that
// is the first one in listing order, with nothing written for the documents after it). With
// jobs of 1 or less it is load() on the calling thread. Otherwise the directory is read in large
// blocks and, as names come in, handed in small batches to up to jobs - 1 helper threads
// (started only as batches fill, so a small directory is read on the calling thread alone),
// each with its own MetaScanner; the calling thread joins them once the listing ends. What a
// document's reading writes is kept with its entry and written by the calling thread once the
// names are sorted. Memory beyond the entries: a scanner per thread, the names and a key per
// name until the load ends. Memory that runs out, on any thread, throws std::bad_alloc on the
// calling thread once the helpers have stopped; nothing of the documents is written then.
Status loadlist(FileList& list, const char* directory, bool verbose, int jobs,
                const NamePatterns& patterns = NamePatterns{});

}  // namespace brindlemap
