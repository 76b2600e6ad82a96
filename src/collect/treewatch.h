// TreeWatch: follows every folder of a tree with inotify, one watch per folder, and says which
// folders changed, bursts taken together.
//
// Calling sequence:
//   TreeWatch watch;  watch.start(topfd, maxdepth, patterns)   after the first run
//   while (watch.wait(changes, stopfd)) { look again at changes.dirs (everything on rescan) }
//
// What counts. A document name (by the patterns) closed after writing, created, removed,
// renamed, or whose status changed, in a watched folder; a folder created, removed or renamed
// below one. Nothing else (the run's own pages, backups and temporary files) wakes a wait. A
// folder created later is watched as soon as its creation is read, and it and every folder
// below it are reported changed, so what appeared in them before their watch was set is looked
// at too. When events were lost (the kernel's queue overflowed), a watch could not be set
// (the user's limit of watches) or a folder was renamed inside the tree, the batch asks for a
// rescan and its messages say why, each kind once per watch.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "collect/namepattern.h"
#include "text/status.h"

namespace brindlemap {

// Quiet time that ends a burst, and the longest a burst is waited for after its first event.
inline constexpr int kWatchQuietMs = 10;
inline constexpr int kWatchBurstMs = 40;

struct WatchChanges {
  std::vector<std::string> dirs;      // changed folders, paths from the top ("" the top), sorted
  bool rescan = false;                // look at every folder again: something may have been lost
  std::vector<std::string> messages;  // lines to say (no line end), each kind once per watch
};

class TreeWatch {
 public:
  TreeWatch() = default;
  ~TreeWatch();  // closes the inotify descriptor and the copy of the top's handle
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  // Follows the folder topfd (the caller's handle; a copy is kept) and every folder below it
  // that a tree walk enters, at most maxdepth levels down (negative: no limit); patterns name the
  // documents (borrowed for the watch's life); a name in ignored (the run's own page) never
  // counts. Returns ok, or a failure (kRequest) when inotify cannot be had. Watches that cannot
  // be set are said by the first wait().
  Status start(int topfd, int maxdepth, const NamePatterns& patterns,
               std::vector<std::string> ignored = {});

  // Blocks until something changed (then returns true with changes filled) or stopfd (any
  // descriptor; -1 for none) is readable (then false). Sleeps in poll() between events: an idle
  // tree costs no wake-ups. With idlems >= 0, also returns true, changes empty, once nothing has
  // come for that long.
  bool wait(WatchChanges& changes, int stopfd, int idlems = -1);

  size_t watches() const { return paths_.size(); }

 private:
  int inotify_ = -1;
  int topfd_ = -1;
  int maxdepth_ = -1;
  const NamePatterns* patterns_ = nullptr;
  std::vector<std::string> ignored_;
  std::unordered_map<int, std::string> paths_;  // watch descriptor -> folder path from the top
  std::vector<std::string> pending_;           // changed folders not yet returned
  bool rescan_ = false;
  std::vector<std::string> messages_;
  bool saidoverflow_ = false, saidlimit_ = false, saidmoved_ = false, saidfailed_ = false;

  // Watches the folder path and those below it, marking each changed when mark.
  void watchtree(const std::string& path, bool mark);
  // Reads what the kernel queued; false when nothing was there.
  bool drain();
};

}  // namespace brindlemap
