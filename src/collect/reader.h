// The one document reader: the documents of one directory, given as a handle, read on N threads
// into entries and per-document messages in listing order.
//
// Every run reads through here: FileList::load (a single directory), each directory of a tree,
// and listings of a whole tree. Calling sequence, after the listing (dirscan.h):
//   readdocuments(dirfd, names, options, entries, notes)   reads; writes nothing
//   or readinto(list, dirfd, names, options, verbose)      reads, then reports in listing order
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "collect/readcache.h"
#include "text/status.h"

namespace brindlemap {

// The most threads a run reads on unless told otherwise, and the most it ever reads on.
inline constexpr int kDefaultJobsLimit = 8;
inline constexpr int kMaxJobs = 64;

// The threads a run reads documents on by default: the online processors, 1 to
// kDefaultJobsLimit.
int defaultjobs();

// Fills entry from the document named entry.filename in the directory dirfd (AT_FDCWD: the
// current one): texts, size, time, device and inode. shown is the name reports use (the path
// from where the run works). A document that cannot be read is reported through scanner (to
// its message sink, or standard error) and keeps empty texts; with busy given, a document
// refused for lack of descriptors is not reported but sets *busy. Returns a failure (status
// 2, the scanner's message) when reading must end the run. Without bodies, entry.document is
// left empty and the body is not scanned.
Status readentry(FileEntry& entry, int dirfd, const char* shown, MetaScanner& scanner,
                 bool bodies, bool* busy = nullptr);

// What reading one document wrote, or the failure it ended with. Only documents that have
// either get a note.
struct DocumentNote {
  size_t position = 0;   // of the document among the names read
  std::string messages;  // complete lines, as they would have gone to standard error
  Status status;         // a failure when reading must end the run
};

struct ReadOptions {
  int jobs = 1;             // threads, the calling one included (clamped to 1..kMaxJobs)
  const char* prefix = "";  // before each name in reports: the directory's path and '/'
  // With a cache, a document whose status (lstat, a regular file) the cache trusts is taken
  // from it, unopened: cachedir is the directory's name in the cache ("" for the cache's top).
  const ReadCache* cache = nullptr;
  std::string cachedir;
  // When given, set to how many documents were opened (not taken from the cache).
  size_t* opened = nullptr;
  // Whether entries get what the body says (FileEntry::document): outputs that show the
  // head's texts alone need not pay for the body's scan.
  bool bodies = true;
};

// Reads the documents names of the directory dirfd (the caller's handle). entries gets one entry
// per name, in the order of names, with its file name set; notes the notes in position order.
// Reading goes on past a failure, but nothing at or after the first failing position (the
// first note with a failure) is to be used: later documents may be read or not. Each thread
// has its own scanner; a document a helper thread could not open for lack of descriptors is
// read again by the calling thread once the helpers have ended (and have closed theirs), so
// every count of threads gives what one thread gives. Memory that runs out, on any thread,
// throws std::bad_alloc on the calling thread once the helpers have stopped.
void readdocuments(int dirfd, const std::vector<std::string>& names, const ReadOptions& options,
                   std::vector<FileEntry>& entries, std::vector<DocumentNote>& notes);

// One document of a reading, as readdocuments reads it: entry (its file name set) is taken from
// options' cache when the cache trusts the document's status, or read with scanner (whose
// messages go to its sink), shown in reports as options' prefix and the name; buffer is the
// caller's room for that. Sets opened when the document was opened; busy as for readentry.
// Returns readentry's status.
Status readone(FileEntry& entry, int dirfd, const ReadOptions& options, MetaScanner& scanner,
               std::string& buffer, bool& opened, bool* busy);

// Appends entries (one directory's, read) to list in their order, writing the notes' messages
// (position order) to standard error and a '.' after each document when verbose, up to the
// first failing document: its Status is returned and it and the documents after it are not
// appended. entries is emptied.
Status handover(FileList& list, std::vector<FileEntry>& entries,
                std::vector<DocumentNote>& notes, bool verbose);

// Reads names as readdocuments does and appends their entries to list in their order, writing
// each document's messages to standard error as it goes, and a '.' after each when verbose, up
// to the first failing document: its Status is returned and it and the documents after it are
// not appended. With one job the documents are read and reported one by one on the calling
// thread.
Status readinto(FileList& list, int dirfd, const std::vector<std::string>& names,
                const ReadOptions& options, bool verbose);

}  // namespace brindlemap
