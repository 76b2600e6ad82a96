// Parallel formatting: runs of items formatted into memory on several threads, written in order.
#include "output/parallelwrite.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace brindlemap {

namespace {

// Below this many items a page takes less time to format than threads take to start.
constexpr size_t kParallelItems = 4096;
constexpr size_t kRunItems = 1024;

struct Run {
  char* text = nullptr;  // malloc'd by open_memstream
  size_t size = 0;
  bool done = false;
  std::exception_ptr failure;
};

class Runs {
 public:
  Runs(size_t count, const RangeFormatter& format)
      : count_(count), format_(format), runs_((count + kRunItems - 1) / kRunItems) {}
  ~Runs() {
    for (Run& run : runs_) std::free(run.text);
  }
  Runs(const Runs&) = delete;
  Runs& operator=(const Runs&) = delete;

  // Formats unclaimed runs until none is left. Once one has failed, the rest are only marked
  // done, so that no one waits for them.
  void work() {
    for (size_t index; (index = next_.fetch_add(1)) < runs_.size();) {
      Run& run = runs_[index];
      if (!stop_) format(index, run);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        run.done = true;
      }
      finished_.notify_all();
    }
  }

  // Writes the runs to page in order as they finish, formatting runs itself while it waits.
  void writeall(FILE* page) {
    for (size_t index = 0; index < runs_.size(); ++index) {
      Run& run = runs_[index];
      if (!isdone(run)) work();  // returns once every run is claimed; then only waiting is left
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return run.done; });
      lock.unlock();
      if (run.failure) {
        stop_ = true;
        return;
      }
      if (run.size > 0) std::fwrite(run.text, 1, run.size, page);
      std::free(run.text);
      run.text = nullptr;
    }
  }

  // The first failure in order, after every thread has stopped.
  std::exception_ptr failure() const {
    for (const Run& run : runs_) {
      if (run.failure) return run.failure;
    }
    return nullptr;
  }

 private:
  void format(size_t index, Run& run) {
    try {
      FILE* out = open_memstream(&run.text, &run.size);
      if (out == nullptr) throw std::bad_alloc();
      const size_t begin = index * kRunItems;
      try {
        format_(begin, std::min(count_, begin + kRunItems), out);
      } catch (...) {
        fclose(out);
        throw;
      }
      const bool failed = ferror(out) != 0;
      // A stream in memory fails only for want of memory.
      if (fclose(out) != 0 || failed) throw std::bad_alloc();
    } catch (...) {
      run.failure = std::current_exception();
      stop_ = true;
    }
  }

  bool isdone(Run& run) {
    std::lock_guard<std::mutex> lock(mutex_);
    return run.done;
  }

  const size_t count_;
  const RangeFormatter& format_;
  std::vector<Run> runs_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
};

}  // namespace

void writeranges(size_t count, int jobs, const RangeFormatter& format, FILE* page) {
  if (jobs <= 1 || count < kParallelItems) {
    format(0, count, page);
    return;
  }
  Runs runs(count, format);
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(size_t(jobs), (count + kRunItems - 1) / kRunItems) - 1;
  try {
    for (size_t i = 0; i < wanted; ++i) helpers.emplace_back([&runs] { runs.work(); });
  } catch (...) {
    // Fewer helpers than asked for (no thread, or no memory for one, to be had): the calling
    // thread formats what they do not; a want of memory shows again as that run's failure.
  }
  runs.writeall(page);
  for (std::thread& helper : helpers) helper.join();
  if (std::exception_ptr failure = runs.failure()) std::rethrow_exception(failure);
}

}  // namespace brindlemap
