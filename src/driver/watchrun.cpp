// The watch: held signals read through a descriptor, the tree watch, and a pass per burst.
#include "driver/watchrun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "collect/treewatch.h"
#include "driver/clock.h"
#include "driver/dirrun.h"
#include "driver/treestate.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// How long the tree stays quiet after a pass before the cache's file is written, and how long
// at least after the last write: a tree of 100,000 documents has a file of some 250 MB, whose
// write takes a second or more that a change coming meanwhile would wait for.
constexpr int kCacheQuietMs = 1000;
constexpr long long kCacheEveryMs = 60000;

long long monotonicms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The folders a pass looks at: those that changed and every one above them, whose counts of
// documents and links below may have changed with them; sorted.
std::vector<std::string> withancestors(const std::vector<std::string>& dirs) {
  std::vector<std::string> out;
  for (const std::string& dir : dirs) {
    out.push_back(dir);
    for (size_t slash = dir.rfind('/'); slash != std::string::npos && slash > 0;
         slash = dir.rfind('/', slash - 1)) {
      out.push_back(dir.substr(0, slash));
    }
    out.push_back("");
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string clocktime() {
  const time_t now = time(nullptr);
  struct tm local;
  char text[16] = "";
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// "12:04:31 std/collections: 1 changed, listing rewritten", one line per folder the pass did
// something in.
void tell(const TreeOutcome& outcome) {
  const std::string when = clocktime();
  for (const TreeOutcome::Dir& dir : outcome.dirs) {
    std::string line = when + " " + messagetext(dir.path) + ": ";
    if (dir.opened != 0) line += std::to_string(dir.opened) + " changed, ";
    line += dir.rewritten ? "listing rewritten\n" : "listing unchanged\n";
    reportline(line);
  }
}

}  // namespace

int runwatch(Settings& settings, const char* progname, RunPass pass) {
  if (settings.tostdout) {
    reportprogram("--watch keeps pages in the tree up to date: not with standard output\n");
    return exitstatus(Failure::kRequest);
  }
  // Held from here to the end: a signal is taken only between passes.
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  const int signals = signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
  const int topfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (signals < 0 || topfd < 0) {
    reportprogram("--watch: ", std::strerror(errno), "\n");
    if (signals >= 0) close(signals);
    if (topfd >= 0) close(topfd);
    return exitstatus(Failure::kRequest);
  }
  // The watch is set before the first run reads anything: a change made while it reads is
  // either read or seen.
  TreeWatch watch;
  const std::vector<std::string> ignored = {settings.outputname.text};
  Status started = watch.start(topfd, settings.recursive ? settings.depth : 0, settings.patterns,
                               ignored);
  close(topfd);
  if (!started.ok()) {
    close(signals);
    reportprogram(started.message);
    return exitstatus(Failure::kRequest);
  }

  const bool telling = (reportterminal() || settings.verbose) && !settings.quiet;
  TreeOutcome outcome;
  TreeState state;
  TreePass whole;
  whole.outcome = &outcome;
  whole.state = &state;
  int status = pass(settings, progname, &whole);
  // A question answered no, or a run that could not start, ends the watch; a run with
  // failures in some folders goes on following the others.
  if (status != 0 && status != exitstatus(Failure::kOutput)) {
    close(signals);
    return status;
  }
  if (telling) tell(outcome);
  // The consent given for the first run covers the pages the watch rewrites.
  settings.overwrite = 1;

  // The cache stays in memory between passes; its file is written once the tree has been quiet
  // for a while but not more often than kCacheEveryMs, and at the end (a file behind the tree
  // only costs the next run reading again what changed since).
  long long saved = monotonicms();  // when the file was last written (the first run writes it)
  auto savecache = [&]() {
    if (state.cache != nullptr && state.cache->unsaved()) state.cache->write(AT_FDCWD);
    saved = monotonicms();
  };
  // How long to wait for a change before the cache's file is written: -1, nothing to write.
  auto idlems = [&]() {
    if (state.cache == nullptr || !state.cache->unsaved()) return -1;
    const long long due = saved + kCacheEveryMs - monotonicms();
    return static_cast<int>(std::max<long long>(kCacheQuietMs, due));
  };
  WatchChanges changes;
  while (watch.wait(changes, signals, idlems())) {
    if (changes.dirs.empty() && !changes.rescan) {
      savecache();
      continue;
    }
    for (const std::string& message : changes.messages) reportprogram(message, "\n");
    const std::vector<std::string> only = withancestors(changes.dirs);
    TreePass some;
    some.only = changes.rescan ? nullptr : &only;
    some.outcome = &outcome;
    some.state = &state;
    settings.generated = generationtime();
    pass(settings, progname, &some);
    if (telling) tell(outcome);
  }
  savecache();
  close(signals);
  return 0;
}

}  // namespace brindlemap
