// The HTML metadata scanner: a document's title and the name/content pairs of its meta tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "collect/bodyscan.h"
#include "text/status.h"

namespace brindlemap {

inline constexpr int kMetaSlots = 20;

// The two attribute values of one meta tag.
struct MetaPair {
  const char* name;
  const char* content;
};

// What one scan found, held by the scanner until its next scan: the texts of the record are
// kept in one block of the scanner's, reused from document to document, and a long text (past
// a megabyte) in a buffer of its own that taketext hands over without a copy. title is null
// when the document has no complete title (an empty title is ""). pairs[0..count) point to
// pairs with both texts set, in the order their tags closed; the slots after them are null.
// Texts are the document's bytes as they stand, line ends included, up to the first NUL.
// size, mtime, ctime, device and inode come from the status of the opened file.
//
// A record holds at most kMetaSlots pairs. Once it is full, a further complete pair is dropped
// unless its name is description, category, author or date (A-Z in any case) and no stored pair
// has that name yet: then the latest stored pair that no reader of those four names would pick
// (one with another name, or a later one of a name already stored) leaves, the pairs after it
// move down one slot and the new pair takes the last slot. So the first pair of each of the
// four names is always kept, however many meta tags stand before it, and the slots stay in
// closing order.
struct MetaInfo {
  const char* title;
  int32_t count;
  MetaPair* pairs[kMetaSlots];
  int64_t size;
  struct timespec mtime;
  uint64_t device;  // st_dev and st_ino: which file this is, whatever name reached it
  uint64_t inode;
  struct timespec ctime;  // the status change time, from the same status
  // What the same pass read for the body (bodyscan.h), held by the scanner as the rest.
  const BodyFacts* body;
};

// The bytes each read asks for unless setreadsize says otherwise.
inline constexpr size_t kMetaReadSize = 65536;

// A scanner: its read buffer, the spill buffer of long texts, the block of the record's texts
// and the state of the scan under way. The caller owns it and reuses it for one document after
// another (the buffers stay allocated between scans, so a scan of a document with short texts
// allocates nothing); scanners are independent, so each thread may run its own.
class MetaScanner {
 public:
  MetaScanner();
  ~MetaScanner();
  MetaScanner(const MetaScanner&) = delete;
  MetaScanner& operator=(const MetaScanner&) = delete;

  // Scans the named file. Returns the scanner's record of it (valid until the next scan or the
  // scanner's end), or null after reporting "name: system error" on standard error when it cannot be read (status
  // stays ok). A name that is not a regular file is never read: a directory is reported as
  // EISDIR, any other kind (FIFO, socket, device) as ENXIO, so the scan never waits for a writer.
  // A file is read to its end, or up to the size its status gave when that is not zero (so no
  // read is spent on learning that it ended; bytes added meanwhile are not read).
  // A read error, or a title or value that outgrows the memory available for it (or any other
  // memory the scan needs), returns null with status set to a failure of status 2: "input in
  // flex scanner failed" and a line "name: system error", or "fatal error - scanner input
  // buffer overflow". The run must end.
  const MetaInfo* scanfile(const char* filename, Status& status);
  // As scanfile, for the document name in the directory dirfd (AT_FDCWD: the current one),
  // reported as filename. When busy is given and the document cannot be opened for lack of
  // descriptors (EMFILE, ENFILE), nothing is reported: *busy is set and null returned, so that
  // the caller can read it again once other descriptors are closed. When islink is given, a
  // symbolic link at name is not followed (O_NOFOLLOW) and not reported: *islink is set and null
  // returned, so that the caller can follow it under its own rule (collect/linkowner.h).
  const MetaInfo* scanfileat(int dirfd, const char* name, const char* filename, Status& status,
                             bool* busy, bool* islink = nullptr);

  // Reports "filename: why" where unreadable files are reported (see setmessages).
  void note(const char* filename, const char* why);

  // Scans the size bytes at data (the caller's, unchanged) as the content of a document, in
  // reads of the read size as from a file. Returns the record as scanfile does, with size set
  // and the file status fields zero; null only with status set to the failure of status 2 for a
  // text that outgrows memory. Nothing is reported.
  const MetaInfo* scanbuffer(const char* data, size_t size, Status& status);

  // One text of the last record (its title, or a name or content of one of its pairs; null
  // gives null) as a terminated buffer from malloc that the caller owns: a long text held on its
  // own is given as it is (the record's pointer to it then belongs to the caller too), any other
  // is copied. Null when memory runs out.
  char* taketext(const char* text);

  // Whether later scans also read the body (bodyscan.h): on by default. Off, MetaInfo::body
  // holds the facts of an empty body and the scan costs what the head's search costs.
  void setbodies(bool read);

  // For tests: the number of bytes each later read asks for, clamped to 1..kMetaReadSize; 0
  // restores the default kMetaReadSize.
  void setreadsize(size_t bytes);

  // Where later reports of unreadable files go: appended to *sink (the caller's, which must
  // outlive the scans), or written to standard error when sink is null (the default). A
  // scanner on another thread collects them so that they can be written in listing order.
  void setmessages(std::string* sink);

  struct State;
  struct Source;

 private:
  MetaInfo* scan(const Source& source, const char* filename, Status& status);

  std::unique_ptr<State> state_;
};

// True when name and key are equal with A-Z and a-z taken as the same letters.
bool metanameequals(const char* name, const char* key);

}  // namespace brindlemap
