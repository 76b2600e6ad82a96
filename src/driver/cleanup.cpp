// Cleanup on ending signals: the handler's table of directories holding a temporary file.
#include "driver/cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "driver/tempnames.h"

namespace brindlemap {

namespace {

// One slot per page file open at once (a tree run keeps a batch of them), holding the
// descriptor + 1 (0: free; kTaken while its name is being written; kGone once the handler has
// been there, so that no slot it reads is filled again), and the file's name. Plain values,
// because the handler may read nothing else.
constexpr int kTaken = -1;
constexpr int kGone = -2;
std::atomic<int> pending[kMaxPending];
char pendingname[kMaxPending][kMaxPendingName];

void removepending() {
  for (int slot = 0; slot < kMaxPending; ++slot) {
    const int held = pending[slot].exchange(kGone);
    if (held > 0) unlinkat(held - 1, pendingname[slot], 0);
  }
}

// Set by the first handler to run. Signals reach several threads at once (a batch syncs its
// pages on several); the process must not end, through a handler that found nothing left to
// remove, while another is still removing files, so only the first handler removes them and
// ends the process, and any other waits for that end.
std::atomic<bool> ending{false};

void onsignal(int sig) {
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  removepending();
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

int armcleanup(int dirfd, const char* name) {
  const size_t length = std::strlen(name);
  if (length >= kMaxPendingName) return -1;
  static bool installed = false;
  if (!installed) {
    installed = true;
    for (int sig : kEndingSignals) {
      // A signal the caller chose to ignore (nohup, a background job) stays ignored: catching
      // it would turn it into the end of the run.
      struct sigaction old;
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      struct sigaction action = {};
      action.sa_handler = onsignal;
      // No ending signal interrupts a handler on its own thread, which would then wait for
      // itself.
      sigemptyset(&action.sa_mask);
      for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
      sigaction(sig, &action, nullptr);
    }
  }
  for (int slot = 0; slot < kMaxPending; ++slot) {
    int empty = 0;
    if (pending[slot].compare_exchange_strong(empty, kTaken)) {
      std::memcpy(pendingname[slot], name, length + 1);
      pending[slot].store(dirfd + 1);
      return slot;
    }
  }
  return -1;
}

void disarmcleanup(int& slot) {
  if (slot >= 0) {
    int held = pending[slot].load();
    // A slot the handler has been to stays gone.
    while (held > 0 && !pending[slot].compare_exchange_weak(held, 0)) {
    }
  }
  slot = -1;
}

HeldSignals::HeldSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &old_);
}

HeldSignals::~HeldSignals() {
  sigprocmask(SIG_SETMASK, &old_, nullptr);
}

void ignorefatalsignals() {
  // A file-size limit must show as a failed write that we can clean up after, not kill us. So
  // must a console that went away: with standard error on a pipe whose reader has gone (a pager
  // that was quit), the spinner's next write would end the run halfway through the page.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace brindlemap
