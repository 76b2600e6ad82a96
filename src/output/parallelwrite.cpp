// Parallel formatting: runs of items formatted into memory on several threads, written in order.
#include "output/parallelwrite.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "text/fanout.h"

namespace brindlemap {

namespace {

// Below this many items a page takes less time to format than threads take to start.
constexpr size_t kParallelItems = 4096;
constexpr size_t kRunItems = 1024;

struct Run {
  char* text = nullptr;  // malloc'd by MemoryText
  size_t size = 0;
  bool done = false;
  bool skipped = false;  // not formatted: a failure elsewhere had already stopped the write
  std::exception_ptr failure;
};

// The bytes a stream writes, in one malloc'd block, and whether any were lost. glibc's
// open_memstream drops what it cannot find memory for without always setting the stream's
// error, so a run that ran out of memory could be written short; this one keeps count itself.
struct MemoryText {
  char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  bool lost = false;

  static ssize_t write(void* cookie, const char* bytes, size_t count) {
    auto* text = static_cast<MemoryText*>(cookie);
    if (text->lost) return 0;
    if (count > text->capacity - text->size) {
      size_t capacity = std::max<size_t>(text->capacity * 2, 64 << 10);
      while (capacity - text->size < count) capacity *= 2;
      void* grown = std::realloc(text->data, capacity);
      if (grown == nullptr) {
        text->lost = true;
        return 0;  // the stream's error: nothing of these bytes was kept
      }
      text->data = static_cast<char*>(grown);
      text->capacity = capacity;
    }
    std::memcpy(text->data + text->size, bytes, count);
    text->size += count;
    return static_cast<ssize_t>(count);
  }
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
      // A run left out must stop the write as a failure does, or a later run would follow the
      // earlier ones with a gap where it belongs.
      if (run.failure || run.skipped) {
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
    MemoryText text;
    try {
      FILE* out = fopencookie(&text, "w", {nullptr, MemoryText::write, nullptr, nullptr});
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
      if (fclose(out) != 0 || failed || text.lost) throw std::bad_alloc();
      run.text = text.data;
      run.size = text.size;
    } catch (...) {
      std::free(text.data);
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
    if (stop_) {
      run.skipped = true;
    } else {
      format(index, run);
    }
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
  const size_t wanted = std::min<size_t>(size_t(jobs), (count + kRunItems - 1) / kRunItems) - 1;
  // Helpers that cannot be started leave their runs to the calling thread; a want of memory
  // shows again as that run's failure.
  fanout(wanted, [&runs] { runs.work(); }, [&] { runs.writeall(page); });
  if (std::exception_ptr failure = runs.failure()) std::rethrow_exception(failure);
}

}  // namespace brindlemap
