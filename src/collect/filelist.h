// FileEntry and FileList: the documents being indexed, in listing order, and the filter that
// selects among them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "collect/namepattern.h"

#include "text/sstring.h"
#include "text/status.h"

namespace brindlemap {

class ReadCache;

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

// Where a document's summary came from, as the JSON listing names it.
enum class SummarySource : uint8_t {
  kNone = 0,         // nothing to say: no description and no text
  kDescription = 1,  // <meta name="description">
  kOpenGraph = 2,    // <meta property="og:description">
  kTwitter = 3,      // <meta name="twitter:description">
  kText = 4,         // the first paragraph, or first block of text, of the main content
};

// A place inside a document that a link can open: a heading or definition term with an id.
struct Anchor {
  SString id;    // the id attribute, as written (decoded)
  SString text;  // its visible text, white space folded
  uint8_t level = 0;  // 1 to 6 for <h1>..<h6>, 0 for a definition term (<dt>)
  SString also{};     // another id it goes by (a label written just before it), or empty
};

// What the reader understood of a document beyond its head's title and meta pairs.
struct Document {
  SString text;                 // the main content's visible text, white space folded
  SString heading;              // the first <h1>'s text
  SString summary;              // the summary, cut at a word near 200 characters
  SummarySource summarysource = SummarySource::kNone;
  SString shown;                // the title a reader sees: <title>, <h1>, og:title, file name
  SString redirect;             // the target of a refresh under 10 s; empty: not a redirect
  std::vector<Anchor> anchors;  // in document order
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
  struct timespec ctime {};   // last status change, from the same status; zero when not read

  // What the body says, for the modern page, the listings and the search; the classic page and
  // the template fields above never use these. Every text here is valid UTF-8.
  Document document;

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

  // Sets the three fields together (a copy of text).
  void setfilter(SortKey filterkey, const char* filtertext, bool filterexclude);
  // True when the filter leaves entry out.
  bool excludes(const FileEntry& entry) const;
};

// The entries in their order (the listing's, until sortentries reorders them). The list knows
// nothing of how it is shown: writers (src/output) take it as a parameter. A reference or
// pointer to an entry stays valid until the next add, remove, clear, scan, load or sortentries.
class FileList {
 public:
  using iterator = std::vector<FileEntry>::iterator;
  using const_iterator = std::vector<FileEntry>::const_iterator;

  FileList() = default;  // empty; load() fills it
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;
  FileList(FileList&&) = default;
  FileList& operator=(FileList&&) = default;

  // filelist.cpp
  // Appends an entry with six empty texts and returns it.
  FileEntry& add();
  // Appends entry, taking over its texts.
  void add(FileEntry&& entry);
  // Appends every entry of entries in their order, taking them over; entries is left empty.
  // An empty list takes the vector's storage whole, so no second copy of a large listing is
  // ever held.
  void append(std::vector<FileEntry>&& entries);
  // Makes room for n entries in all, so that adding up to n moves no entry.
  void reserve(size_t n) { entries_.reserve(n); }
  void remove(const FileEntry* entry);  // removes entry (one of this list's); null: nothing
  void clear();                         // removes every entry

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // dirscan.cpp. scan() appends an entry per document name of directory ("." or a path without
  // a trailing slash), names only, in byte order (dirscan.h); load() lists the same names and
  // reads them on jobs threads (reader.h's readinto, with a '.' on standard error after each
  // document when verbose). A listing that finds no document is reported on standard error
  // ("*.html: No such file or directory", the patterns' label) and adds nothing. A listing
  // that fails, at its start or part-way, adds nothing and returns a failure with the message
  // "*.html: reason" (status 1). Documents that cannot be read are reported and keep empty
  // texts. load returns a failure (status 2, the scanner's message) when reading must end the
  // run; the entries before that document stay. Memory that runs out throws std::bad_alloc.
  Status scan(const char* directory = ".", const NamePatterns& patterns = NamePatterns{});
  // With a cache (collect/readcache.h), documents it trusts are taken from it unopened, the
  // directory being its top; opened, when given, is set to the documents opened. Without
  // bodies, the entries' documents stay empty (ReadOptions::bodies).
  Status load(const char* directory = ".", bool verbose = false,
              const NamePatterns& patterns = NamePatterns{}, int jobs = 1,
              const ReadCache* cache = nullptr, size_t* opened = nullptr, bool bodies = true);
  // Appends an entry per name, in the order given (a tree walk's listing).
  void addnames(const std::vector<std::string>& names);

  // ordering.cpp: orders the entries by key, descending when direction is 1; with natural, texts
  // in natural order and equal keys by file name (see ordering.h).
  void sortentries(SortKey key, int32_t direction, bool natural = false);

 private:
  std::vector<FileEntry> entries_;
};

}  // namespace brindlemap
