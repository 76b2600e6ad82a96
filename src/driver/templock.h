// The temporary file's lock protocol: a page is only ever written into a file its run created
// itself and holds locked, and a file left at the temporary name is taken over or refused.
#pragma once

#include <sys/types.h>

#include <string>

#include "text/status.h"

namespace brindlemap {

// A run only ever writes into a temporary file it created itself (O_CREAT|O_EXCL|O_NOFOLLOW),
// with the page's final mode from the start, and locks it (flock) before writing. A file already
// at that name is either taken over or refused:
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

// How the temporary file is named in reports.
struct TempShown {
  const char* outputname;   // the output as the run names it
  std::string tempname;     // the temporary file
  std::string directory;    // the directory it is in
  std::string leaf;         // its name in that directory (driver/tempnames.h)
};

// Creates (or takes over) shown.leaf in the directory dirfd with exactly mode, locked, and
// records it for removal on an ending signal (driver/cleanup.h); under kTempName, a staging
// name a killed run left there is removed (no other temporary name's lock guards it). Returns ok with fd (the caller's: closing it drops the lock) and slot
// (for disarmcleanup) set, or a failure of kind kOutput after reporting why.
Status locktemporary(int dirfd, mode_t mode, const TempShown& shown, int& fd, int& slot);

// Removes from the directory dirfd the temporary files of several outputs (".~tmpfileK~",
// driver/tempnames.h) that a killed run left, each judged as step 2 and 3 above judge a file at
// the temporary name: one that is locked (a live run's, this run's own among them), not a
// regular file of the running user or has a second name stays. Called once the caller holds
// its own temporary file in that directory.
void removestaletemporaries(int dirfd);

}  // namespace brindlemap
