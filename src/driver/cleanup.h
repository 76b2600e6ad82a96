// Cleanup on ending signals: the temporary files a run removes when SIGINT, SIGTERM or SIGHUP
// ends it before their pages are in place.
#pragma once

#include <signal.h>

namespace brindlemap {

// Calling sequence, for each temporary file (a name in a directory, driver/tempnames.h):
//   { HeldSignals held; create the file; slot = armcleanup(dirfd, name); }   ...write it...
//   { HeldSignals held; rename or remove it; disarmcleanup(slot); }
// The handler's record is process-wide, as a handler can reach nothing else: a table of
// kMaxPending directory descriptors, which the caller keeps open until disarmcleanup. The first
// armcleanup installs the handler (a signal the caller ignores stays ignored). Callable from any
// thread.
inline constexpr int kMaxPending = 256;

// Records the file name (no '/', shorter than kMaxPendingName) in dirfd for the handler.
// Returns its slot, or -1 when every slot is taken or the name is too long (the file is then not
// removed on a signal).
inline constexpr size_t kMaxPendingName = 64;
int armcleanup(int dirfd, const char* name);

// Forgets the record in slot (nothing for -1) and sets slot to -1.
void disarmcleanup(int& slot);

// Holds the ending signals back while it lives, for the steps during which the handler's idea
// of the temporary file is out of date; a signal held here is acted on once they are done.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t old_;
};

// Makes SIGXFSZ and SIGPIPE harmless for the rest of the process, so that a file-size limit or
// a reader that went away shows as a failed write, which a run cleans up after.
void ignorefatalsignals();

}  // namespace brindlemap
