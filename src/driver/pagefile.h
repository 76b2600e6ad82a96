// PageFile: writes the page under a locked temporary name and puts it in place of the output.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

namespace brindlemap {

// At most kMaxOpen page files at once per process, each for an output in another directory (a
// tree run keeps a batch of pages open, driver/pagebatch.h).
//
// Where the page goes (a single page, open(outputname)). A character device or FIFO at the
// output name, also one reached through symbolic links, is written into directly, as by tee: no
// temporary file, no rename, no backup. A socket cannot be opened and a block device is refused.
// Otherwise a symbolic link at the output name is kept: its chain is followed to the end, and the
// file found there (created when the chain dangles) is the one replaced, with its temporary file
// and backup in its own directory. Each link of the chain is followed only when it belongs to
// the running user or to the owner of the directory it sits in (the rule the kernel applies to
// links in shared sticky directories), and the directory part of each link's target is looked up
// by the kernel (openat), never by hand. A directory at the end is refused before anything is
// written. Any other output is replaced through the temporary file ".~tmpfile~" beside it.
//
// A tree page (open(dirfd, name, ...)) is a name in a directory handle the caller holds. Nothing
// there is followed: a page name, NAME.bak or NAME.orig that is a symbolic link, FIFO, socket,
// device or directory is refused. Every file of either kind of page (temporary file, page,
// backup, staging name, .orig) is created, linked and renamed relative to the one directory
// handle (openat, linkat, renameat), so that a directory swapped for a link meanwhile cannot
// send a write elsewhere.
//
// The temporary file. A run only ever writes into a temporary file it created itself
// (O_CREAT|O_EXCL|O_NOFOLLOW), with the page's final mode from the start, and locks it (flock)
// before writing. A file already at that name is either taken over or refused:
//   1. lstat the name: a symbolic link, anything but a regular file or a file of another user
//      is refused, and the report says to remove it;
//   2. open it read-only (O_NOFOLLOW|O_NONBLOCK), check that the descriptor is the file step 1
//      looked at, and lock it; a lock held elsewhere means a live run: stop;
//   3. check that the name still refers to the locked file (else start again) and that it has
//      a single link (else refuse), then unlink it and create a new file with O_EXCL, holding
//      the old lock until the new one is locked.
// Nothing at the name is ever opened for writing, so a race at any step costs at most a retry
// or a refusal, never a write into someone else's file. Every run also checks, once it holds
// the lock on its new file, that the name still refers to it: a run that loses a race sees
// either the other's lock ("another run is writing NAME") or a changed name and starts again.
// Until commit() succeeds, the destructor (so a run that returns early) and the ending signals
// SIGINT, SIGTERM and SIGHUP remove the temporary file. The signal handler's record of the
// temporary files is process-wide, as a handler can reach nothing else: a table of kMaxOpen.
//
// The backup. With consent an existing output is replaced, and its previous content kept as
// NAME.bak: a second name of the output (or, where the file system has no hard links, a copy)
// is made as ".~tmpbak~" beside it, renamed over NAME.bak, and only then is the page renamed
// over the output. So NAME.bak always holds the previous or the new backup and the output the
// previous or the new page; when the backup cannot be made the output is left alone.
class PageFile {
 public:
  PageFile() = default;
  ~PageFile();  // abandon() unless committed
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Opens the output (directly) or creates or takes over the temporary file for outputname.
  // Returns 0, or -1 after reporting on standard error (progname names the program there).
  // Memory that runs out throws std::bad_alloc, with nothing left at the temporary name.
  int open(const char* outputname, const char* progname);

  // The same for the page name (no '/') in the directory dirfd (the caller's; the page file
  // keeps a copy of it); shown names that page in reports (name when empty). Returns 0, or -1
  // after one report, also when the name, .bak or .orig is not a regular file or absent.
  int open(int dirfd, const char* name, const char* progname, const std::string& shown = "");

  // Whether a tree page can go to name in dirfd: 0 when the name, .bak and .orig are plain files
  // or absent, else -1 after the report open() gives (shown names the page).
  static int checktreepage(int dirfd, const std::string& name, const std::string& shown);

  // Once open: the directory handle and name of the file a page replaces (for a single page
  // the end of the link chain), and that file's name in reports.
  int dirfd() const { return dirfd_; }
  const std::string& name() const { return name_; }
  const std::string& shown() const { return shown_; }

  // The stream to write the page to; valid between open() and commit(). It is fully buffered
  // in blocks of kBlockSize: nothing of the page can be seen before the rename anyway.
  FILE* stream() const { return stream_; }
  // True when the page goes straight into a terminal, which shows it line by line as written.
  bool interactive() const;

  static constexpr size_t kBlockSize = size_t{1} << 17;

  // Makes the written page durable and moves it to the output name, keeping the previous output
  // under the output name + ".bak". With consent an existing output is replaced; without it, a
  // file found at the output name is never replaced. Returns 0 when the page reached the output
  // name, 1 after reporting why it did not (the temporary file is then removed, unless the page
  // is complete, in which case it is left there and named in the report). A direct output only
  // has its writes checked.
  int commit(bool consent);

  // commit() in its steps, for a batch of pages made durable together (driver/pagebatch.h):
  //   finish()             the page is written: flushes and closes the stream. Returns 0, or 1
  //                        after reporting (the temporary file is then removed).
  //   syncdata()           makes the temporary file durable; callable on any thread, for page
  //                        files that are not in use elsewhere. Returns 0 or the errno.
  //   place(consent, err)  with err from syncdata(): the backup and the rename as in commit(),
  //                        leaving the directory to be made durable by the caller (dirfd()).
  //                        Returns as commit().
  int finish();
  int syncdata() const;
  int place(bool consent, int syncerror);

  static constexpr size_t kMaxOpen = 256;

  // Removes the temporary file and closes the stream; nothing happens when none is held.
  void abandon();

  // Before commit or place: with consent the output is replaced without a backup (a file only
  // this program reads, such as the read cache, has no use for one).
  void nobackup() { backup_ = false; }

  // After finish(): keeps the page at the temporary name, made durable, instead of putting it
  // in place, and says where it is ("the new page was left in ..."). Returns 1.
  int leave();

  // The temporary file's name for outputname: ".~tmpfile~" in outputname's directory.
  static std::string tempname(const char* outputname);

  // The path of the file a page for outputname replaces, as open() names it: outputname itself,
  // or the end of the chain of symbolic links that starts there (for naming files that go
  // beside it). Returns false with errno set when the chain loops.
  static bool resolveoutput(const std::string& outputname, std::string& target);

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
  std::string tempname_;    // the temporary file's name in reports
  std::string progname_;
  int armed_ = -1;  // the signal handler's slot for tempname_, -1 when none
  bool backup_ = true;

  int openin(const char* outputname);
  int opentemporary(const char* outputname);
  int makebackup();
  int openstream();
  static ssize_t cookiewrite(void* cookie, const char* data, size_t size);
};

}  // namespace brindlemap
