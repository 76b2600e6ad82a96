// FileEntry and FileList: the doubly linked list of the documents being indexed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "text/sstring.h"

// The number of one of the six texts of a FileEntry, equal to its position among them.
enum SortKey : int32_t {
  kFilename = 0,
  kTitle = 1,
  kDescription = 2,
  kCategory = 3,
  kDate = 4,
  kAuthor = 5,
};

// One listed document. The list owns its entries; each entry owns its six texts.
struct FileEntry {
  SString filename;  // as the directory listing gives it, no directory part
  SString title;
  SString description;
  SString category;
  SString date;
  SString author;
  FileEntry* prev = nullptr;  // null for the first entry
  FileEntry* next = nullptr;  // null for the last entry

  // The text numbered by a SortKey 0 to 5; null for any other number.
  SString* text(int32_t key);
  const SString* text(int32_t key) const;
};

struct ListStyle;
struct MetaInfo;

// Invariants: count equals the number of entries reachable from first along next; first->prev
// and last->next are null; an empty list has both ends null.
// Operations are defined by the modules that own them, as noted below.
class FileList {
 public:
  // An empty list with the default style, then load() fills it from the current directory.
  FileList();
  // An empty list with the default style; load() runs only when loadnow is true.
  explicit FileList(bool loadnow);
  ~FileList();  // clear()
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  // liststyle.cpp, beside the style table: style := ListStyle 0, the unnumbered list.
  void defaultstyle();

  // filelist.cpp
  // Links a new entry with six empty texts after last. Returns its 0-based position, or -1
  // (list unchanged) when it cannot be allocated.
  int add();
  void remove(FileEntry* entry);  // unlinks and releases entry; null or an empty list: nothing
  void clear();                   // removes every entry, from last to first
  // Sets the filter fields together (a copy of text). Returns 0.
  int setfilter(int32_t key, const char* text, bool exclude);

  // dirscan.cpp: scan() lists the "*.html" names; load() runs scan() and reads each document's
  // metadata into its entry. Both return 0.
  int load();
  int scan();

  // ordering.cpp: orders the entries by key, descending when direction is 1. Returns 0; ends
  // the process with status 1 when it finds the links broken.
  int sortentries(int32_t key, int32_t direction);

  // liststyle.cpp: 0 to 4 selects that ListStyle; any other number leaves style unchanged.
  void setliststyle(int32_t number);
  // listwriter.cpp: writes the list in the current style, order and filter to page, and the
  // progress to standard error.
  void writelist(FILE* page);
  // pagewriter.cpp: the whole page (built-in layout or template), and the credits block.
  void writepage(FILE* page);
  void writecredits(FILE* page);
  // template.cpp: the whole page from the template named by settings.templatename.
  void writetemplate(FILE* page);

  int32_t count = 0;
  FileEntry* last = nullptr;
  FileEntry* first = nullptr;
  SString scanname;              // file name of the entry being filled by load()
  MetaInfo* scanmeta = nullptr;  // scanner result for that entry, held only while filling it
  const ListStyle* style = nullptr;
  int32_t filterkey = kFilename;
  SString filtertext;  // empty: no filter
  unsigned char filterexcl = 0;
};
