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
  // window: how many runs may be formatted or waiting ahead of the one being written, so that
  // memory holds a few runs, not the whole page, when the page goes out slower than it is made.
  Runs(size_t count, const RangeFormatter& format, size_t window)
      : count_(count),
        format_(format),
        runs_((count + kRunItems - 1) / kRunItems),
        window_(window) {}
  ~Runs() {
    for (Run& run : runs_) std::free(run.text);
  }
  Runs(const Runs&) = delete;
  Runs& operator=(const Runs&) = delete;

  // A helper thread: formats runs as the window lets it until none is left. Once one has
  // failed, the rest are only marked done, so that no one waits for them.
  void work() {
    for (size_t index; claim(true, index);) formatclaimed(index);
  }

  // Writes the runs to page in order as they finish, formatting runs itself while it waits.
  void writeall(FILE* page) {
    for (size_t index = 0; index < runs_.size(); ++index) {
      Run& run = runs_[index];
      for (size_t other; !isdone(run) && claim(false, other);) formatclaimed(other);
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return run.done; });
      if (run.failure) {
        stop_ = true;
        room_.notify_all();
        return;
      }
      lock.unlock();
      if (run.size > 0) std::fwrite(run.text, 1, run.size, page);
      std::free(run.text);
      run.text = nullptr;
      lock.lock();
      written_ = index + 1;
      room_.notify_all();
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

  // Takes the next run into index; false when none is left, or, for the writer (which must
  // not wait on itself), when the window is full.
  bool claim(bool wait, size_t& index) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto room = [&] { return stop_ || next_ >= runs_.size() || next_ < written_ + window_; };
    if (wait) {
      room_.wait(lock, room);
    } else if (!room()) {
      return false;
    }
    if (next_ >= runs_.size()) return false;
    index = next_++;
    return true;
  }

  void formatclaimed(size_t index) {
    Run& run = runs_[index];
    if (!stop_) format(index, run);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      run.done = true;
    }
    finished_.notify_all();
  }

  const size_t count_;
  const RangeFormatter& format_;
  std::vector<Run> runs_;
  const size_t window_;
  size_t next_ = 0;     // the next run to claim, under mutex_
  size_t written_ = 0;  // runs written to the page, under mutex_
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable finished_;  // a run is done
  std::condition_variable room_;      // the window moved on, or the write stopped
};

}  // namespace

void writeranges(size_t count, int jobs, const RangeFormatter& format, FILE* page) {
  if (jobs <= 1 || count < kParallelItems) {
    format(0, count, page);
    return;
  }
  Runs runs(count, format, 2 * size_t(jobs));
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
