// PageBatch: the pages of a tree run made durable together, then put in place one by one.
#include "driver/pagebatch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "driver/cleanup.h"
#include "driver/pagefile.h"
#include "text/fanout.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// As many pages as the descriptors allow besides the documents' readers (each reads one
// document at a time) and the walk's directories, at most a table's worth.
size_t pagecapacity(int jobs) {
  constexpr size_t kMost = 128;
  static_assert(kMost < kMaxPending);
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
  const long spare = long(limit.rlim_cur) - 32 - 2 * long(std::max(jobs, 1));
  return std::clamp<long>(spare / 4, 1, long(kMost));
}

}  // namespace

PageBatch::PageBatch(bool consent, int jobs)
    : consent_(consent), jobs_(jobs), capacity_(pagecapacity(jobs)) {}

int PageBatch::add(std::unique_ptr<PageFile> page) {
  if (!page->finish().ok()) return 1;
  pages_.push_back(std::move(page));
  return pages_.size() >= capacity_ ? flush() : 0;
}

int PageBatch::flush() {
  std::vector<Status> synced(pages_.size());
  foreachindex(pages_.size(), jobs_, [&](size_t i) { synced[i] = pages_[i]->syncdata(); });
  int failures = 0;
  // The renames are durable only once their directories reach the disk: each directory once,
  // through the handle its pages were placed in.
  std::vector<int> directories;
  std::vector<std::vector<std::string>> shown;  // the pages placed in each directory
  std::map<std::pair<dev_t, ino_t>, size_t> placed;
  for (size_t i = 0; i < pages_.size(); ++i) {
    // A page that is not durable is not put in place; its failure is told in the batch's order.
    if (!synced[i].ok()) {
      reportline(synced[i].message);
      pages_[i]->abandon();
      ++failures;
      continue;
    }
    if (!pages_[i]->place(consent_).ok()) {
      ++failures;
      continue;
    }
    struct stat st;
    const int dir = pages_[i]->dirfd();
    if (dir < 0 || fstat(dir, &st) != 0) continue;
    const auto [at, added] = placed.insert({{st.st_dev, st.st_ino}, directories.size()});
    if (added) {
      directories.push_back(dir);
      shown.emplace_back();
    }
    shown[at->second].push_back(pages_[i]->shown());
  }
  // Synced together, reported in the batch's order.
  std::vector<int> errors(directories.size(), 0);
  foreachindex(directories.size(), jobs_,
         [&](size_t i) { errors[i] = fsync(directories[i]) == 0 ? 0 : errno; });
  for (size_t i = 0; i < directories.size(); ++i) {
    if (errors[i] == 0) continue;
    unsynced(shown[i], errors[i]);
    failures += int(shown[i].size());
  }
  pages_.clear();
  return failures;
}

}  // namespace brindlemap
