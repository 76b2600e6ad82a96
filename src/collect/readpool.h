// The tree reader: the documents of many directories read by one set of threads across
// directories, each directory handed back to the calling thread in order while later ones are
// still being read.
//
// Calling sequence (both callbacks run on the calling thread, in directory order):
//   readtree(count, options, admit, done)
//     admit(i, dir)   before any document of directory i is read, a few directories ahead of
//                     the one handed back: fills dir to have it read by the pool, or returns
//                     false to read it itself when its turn comes; a handle it puts in
//                     dir.dirfd is the pool's from then on, either way
//     done(i, read)   once every document of directory i is read: read as readdocuments gives
//                     it (entries, notes in position order, documents opened, the handle), or
//                     null for a directory admit kept; returns false to end the reading there.
//                     The directory's handle is closed once done() returns
// While done() runs for a directory admit kept, no document is being read by the pool (so that
// the caller may read on its own threads with every descriptor the pool held given back).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/reader.h"

namespace brindlemap {

// A directory to be read, as admit() fills it.
struct TreeDirRead {
  int dirfd = -1;                                  // the pool's once admit() returns
  const std::vector<std::string>* names = nullptr;  // the caller's, as long
  std::string prefix;                              // before each name in reports
  std::string cachedir;                            // the directory's name in the cache
};

// What reading one directory gave.
struct DirRead {
  std::vector<FileEntry> entries;
  std::vector<DocumentNote> notes;
  size_t opened = 0;
  int dirfd = -1;  // the handle they were read through, open while done() runs
};

// The most directories admitted ahead of the one handed back under the descriptor limit of the
// process (each holds its handle until handed back), 0 to kMostAhead. Under a limit that leaves
// none, a run reads one directory at a time instead: the descriptors the pool would hold could
// be the ones a document needs.
size_t treelookahead(int jobs);
inline constexpr size_t kMostAhead = 32;

// Reads the documents of count directories on options.jobs threads (the calling one among
// them), as readdocuments would one directory at a time: the same entries and notes, with
// documents looked up in options.cache (options.prefix, cachedir and opened are unused: each
// directory has its own). Reading stays at most treelookahead(jobs) directories and a few
// thousand documents ahead of the directory handed back (one directory at least). A helper thread that cannot be
// started leaves its share to the others. Memory that runs out while a directory is read
// throws std::bad_alloc from readtree when that directory's turn comes, once every thread has
// stopped; anything a callback throws leaves readtree the same way.
void readtree(size_t count, const ReadOptions& options,
              const std::function<bool(size_t, TreeDirRead&)>& admit,
              const std::function<bool(size_t, DirRead*)>& done);

}  // namespace brindlemap
