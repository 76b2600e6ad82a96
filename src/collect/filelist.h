// FileEntry and FileList: the doubly linked list of the documents being indexed, and the filter
// that selects among them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "collect/namepattern.h"

#include "text/sstring.h"
#include "text/status.h"

namespace brindlemap {

class MetaScanner;

// One of the six texts of a FileEntry, numbered by its position among them, or one of its two
// numbers (kSize, kMtime), which order entries but have no text.
enum class SortKey : int32_t {
  kFilename = 0,
  kTitle = 1,
  kDescription = 2,
  kCategory = 3,
  kDate = 4,
  kAuthor = 5,
  kSize = 6,
  kMtime = 7,
};

// One listed document. The list owns its entries; each entry owns its six texts.
struct FileEntry {
  SString filename;  // as the directory listing gives it, no directory part
  SString title;
  SString description;
  SString category;
  SString date;
  SString author;
  int64_t size = 0;           // bytes, from the status read when the document was opened
  struct timespec mtime {};   // last modification, from the same status; zero when not read
  uint64_t device = 0;        // st_dev and st_ino from the same status; zero when not read
  uint64_t inode = 0;
  FileEntry* prev = nullptr;  // null for the first entry
  FileEntry* next = nullptr;  // null for the last entry

  // The text named by key; the file name for kSize and kMtime, which have none.
  SString& text(SortKey key);
  const SString& text(SortKey key) const;
};

// Which entries a list shows: with a text, those whose key text holds it (kDate: those dated
// on or after it), or with exclude, the others. An empty text lets every entry through.
struct Filter {
  SortKey key = SortKey::kFilename;
  SString text;
  bool exclude = false;

  // Sets the three fields together (a copy of text). Returns 0.
  int setfilter(SortKey filterkey, const char* filtertext, bool filterexclude);
  // True when the filter leaves entry out.
  bool excludes(const FileEntry& entry) const;
};

// Invariants: count equals the number of entries reachable from first along next; first->prev
// and last->next are null; an empty list has both ends null.
// The list knows nothing of how it is shown: writers (src/output) take it as a parameter.
class FileList {
 public:
  FileList() = default;  // empty; load() fills it
  ~FileList();           // clear()
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  // filelist.cpp
  // Links a new entry with six empty texts after last. Returns its 0-based position, or -1
  // (list unchanged) when it cannot be allocated.
  int add();
  // Links entry (made with new, in no list) after last; the list owns it from then on.
  void link(FileEntry* entry);
  void remove(FileEntry* entry);  // unlinks and releases entry; null or an empty list: nothing
  void clear();                   // removes every entry, from last to first

  // dirscan.cpp. Loading is two steps, so that documents may be read in another order or on
  // other threads (one MetaScanner each) and a tree walk may list one directory at a time:
  //   scan(directory, patterns)              appends an entry per document name, names only;
  //   readentry(entry, directory, scanner)   fills one entry from its document.
  // load() is scan() and then readentry() for every entry, in list order, with a '.' on
  // standard error after each when verbose. directory names the directory the file names are
  // in ("." or a path without a trailing slash). A listing that finds no document is reported
  // on standard error ("*.html: No such file or directory", the patterns' label) and adds
  // nothing. A listing that fails, at its start or part-way, adds nothing and returns a failure
  // with the message "*.html: reason" (status 1). Documents that cannot be read are reported and
  // keep empty texts. readentry and load return a failure (status 2, the scanner's message) when
  // reading must end the run; entries already filled stay. Memory that runs out for the listing
  // or the list itself throws std::bad_alloc.
  Status scan(const char* directory = ".", const NamePatterns& patterns = NamePatterns{});
  Status readentry(FileEntry& entry, const char* directory, MetaScanner& scanner);
  Status load(MetaScanner& scanner, const char* directory = ".", bool verbose = false,
              const NamePatterns& patterns = NamePatterns{});
  // Appends an entry per name, in the order given (a tree walk's listing).
  void addnames(const std::vector<std::string>& names);

  // ordering.cpp: orders the entries by key, descending when direction is 1; with natural, texts
  // in natural order and equal keys by file name (see ordering.h). Returns a failure (status 1,
  // "bad items!") when it finds the links broken.
  Status sortentries(SortKey key, int32_t direction, bool natural = false);

  int32_t count = 0;
  FileEntry* last = nullptr;
  FileEntry* first = nullptr;
};

}  // namespace brindlemap
