// PageFile: writes the page under a locked temporary name and puts it in place of the output.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/tempnames.h"
#include "text/status.h"

namespace brindlemap {

// At most kMaxPending (driver/cleanup.h) page files at once per process, each for an output in
// another directory (a tree run keeps a batch of pages open, driver/pagebatch.h).
//
// Where the page goes (a single page, open(outputname)). A character device or FIFO at the
// output name, also one reached through symbolic links, is written into directly, as by tee: no
// temporary file, no rename, no backup. A socket cannot be opened and a block device is refused.
// Otherwise a symbolic link at the output name is kept and its chain followed to the file to
// replace (driver/linkchain.h). A directory at the end is refused before anything is written.
// Any other output is replaced through the temporary file kTempName beside it
// (driver/tempnames.h), created and locked as driver/templock.h says.
//
// A tree page (open(dirfd, name, ...)) is a name in a directory handle the caller holds. Nothing
// there is followed: a page name, NAME.bak or NAME.orig that is a symbolic link, FIFO, socket,
// device or directory is refused. Every file of either kind of page (temporary file, page,
// backup, staging name, .orig) is created, linked and renamed relative to the one directory
// handle (openat, linkat, renameat), so that a directory swapped for a link meanwhile cannot
// send a write elsewhere.
//
// Until commit() succeeds, the destructor (so a run that returns early) and the ending signals
// SIGINT, SIGTERM and SIGHUP (driver/cleanup.h) remove the temporary file. With consent an
// existing output is replaced and its previous content kept as NAME.bak (driver/backup.h).
//
// Errors: every method that can fail returns a Status of kind kOutput; its message is empty
// when the failure was reported on standard error where it arose (all but syncdata()'s).
// Calling sequence:
//   open(); write into stream(); commit(consent)
// or, for pages made durable together (driver/pagebatch.h):
//   open(); write into stream(); finish(); syncdata() (any thread); place(consent);
//   then make dirfd() durable.
class PageFile {
 public:
  PageFile() = default;
  ~PageFile();  // abandon() unless committed
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Opens the output (directly) or creates or takes over the temporary file for outputname,
  // named templeaf beside the file replaced (driver/tempnames.h). Memory that runs out throws
  // std::bad_alloc, with nothing left at the temporary name.
  Status open(const char* outputname, const std::string& templeaf = kTempName);

  // The same for the page name (no '/') in the directory dirfd (the caller's; the page file
  // keeps a copy of it); shown names that page in reports (name when empty). Fails also when
  // the name, .bak or .orig is not a regular file or absent. templeaf as above.
  Status open(int dirfd, const char* name, const std::string& shown = "",
              const std::string& templeaf = kTempName);

  // Whether a tree page can go to name in dirfd: ok when the name, .bak and .orig are plain
  // files or absent, else the failure open() reports (shown names the page).
  static Status checktreepage(int dirfd, const std::string& name, const std::string& shown);
  // The same test without a word: true when checktreepage would find nothing to report.
  static bool plaintreepage(int dirfd, const std::string& name);

  // Once open: the directory handle and name of the file a page replaces (for a single page
  // the end of the link chain), and that file's name in reports.
  int dirfd() const { return dirfd_; }
  const std::string& name() const { return name_; }
  const std::string& shown() const { return shown_; }

  // The stream to write the page to; valid between open() and finish(). It is fully buffered
  // in blocks of kBlockSize: nothing of the page can be seen before the rename anyway.
  FILE* stream() const { return stream_; }
  // True when the page goes straight into a terminal, which shows it line by line as written.
  bool interactive() const;
  // True when the page goes straight into a device or FIFO (nothing to sync, rename or back up).
  bool direct() const { return direct_; }
  // For a file the program alone writes and nobody keeps by hand (the search index): replaced
  // with consent like a page, but without NAME.bak.
  void withoutbackup() { backup_ = false; }

  static constexpr size_t kBlockSize = size_t{1} << 17;

  // Makes the written page durable and moves it to the output name, keeping the previous output
  // under the output name + ".bak", then makes the directory durable. With consent an existing
  // output is replaced; without it, a file found at the output name is never replaced. Fails
  // after reporting why the page did not reach the output name (the temporary file is then
  // removed, unless the page is complete, in which case it is left there and named in the
  // report). A direct output only has its writes checked.
  Status commit(bool consent);

  // commit() in its steps:
  //   finish()        the page is written: flushes and closes the stream. On failure the
  //                   temporary file is removed.
  //   syncdata()      makes the temporary file durable; callable on any thread, for page files
  //                   that are not in use elsewhere. Its failure is not reported yet: the
  //                   message names the temporary file, for the caller to write in its order
  //                   (then abandon() the page).
  //   place(consent)  after syncdata() succeeded: the backup and the rename as in commit(),
  //                   leaving the directory to be made durable by the caller (dirfd(), with
  //                   syncplaced()).
  Status finish();
  Status syncdata() const;
  Status place(bool consent);

  // Removes the temporary file and closes the stream; nothing happens when none is held.
  void abandon();

  // After finish(): keeps the page at the temporary name, made durable, instead of putting it
  // in place, and says where it is ("the new page was left in ...").
  void leave();

  // The temporary file's name for outputname: kTempName in outputname's directory.
  static std::string tempname(const char* outputname);

 private:
  int fd_ = -1;
  bool direct_ = false;  // writing straight into a device or FIFO
  FILE* stream_ = nullptr;
  std::unique_ptr<char[]> block_;  // the stream's buffer
  int writeerror_ = 0;      // errno of the first failed write, 0 when none failed
  mode_t mode_ = 0;         // the page's final mode
  int dirfd_ = -1;          // the directory of the file to replace (owned)
  std::string name_;        // that file's name in dirfd_
  std::string shown_;       // its name in reports (the symbolic links resolved)
  std::string templeaf_ = kTempName;  // the temporary file's name in dirfd_
  std::string tempname_;    // the temporary file's name in reports
  bool backup_ = true;      // with consent, the old file is kept as NAME.bak
  int armed_ = -1;  // the cleanup slot for tempname_, -1 when none

  Status openin(const char* outputname);
  Status lock(const char* outputname);
  Status openstream();
  static ssize_t cookiewrite(void* cookie, const char* data, size_t size);
};

// Makes the directory dirfd durable once pages were put in place there (shown: their names in
// reports). Returns ok, or a failure of kind kOutput after reporting "DIR: reason" and, for each
// page, "PAGE: in place, but not known to be on disk": the renames may be lost in a crash.
Status syncplaced(int dirfd, const std::vector<std::string>& shown);
// That report for a sync of their directory that failed with error; returns the failure.
Status unsynced(const std::vector<std::string>& shown, int error);

}  // namespace brindlemap
