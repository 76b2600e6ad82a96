// The tree reader: directories admitted in order a little ahead of the one handed back, their
// documents shared out in small batches among one set of threads for the whole tree.
//
// Threads share one lock, taken once per batch: the claim of the next batch (in directory
// order), and what a batch found, handed to its directory when the batch is done. Each entry is
// written by the one thread that took its batch and read by the calling thread only once every
// batch of its directory is done; a directory's first failure is an atomic, as in the reader.
#include "collect/readpool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "collect/metascan.h"
#include "text/fanout.h"

namespace brindlemap {

namespace {

// As in the reader: small enough that the threads share a directory's last names evenly.
constexpr size_t kBatchSize = 32;
// Documents admitted but not handed back: what the threads may read while the caller writes,
// and a bound on the entries held at once, whatever the size of the tree.
constexpr size_t kAheadDocuments = 4096;
constexpr size_t kNone = static_cast<size_t>(-1);

struct Slot {
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() {
    if (dir.dirfd >= 0) close(dir.dirfd);
  }

  TreeDirRead dir;
  ReadOptions options;  // the pool's, with this directory's prefix and cache path
  bool kept = false;    // admit() declined: the caller reads it in its turn
  size_t size = 0;      // names to read
  DirRead read;
  std::vector<size_t> busy;  // positions refused for lack of descriptors
  // Under the lock:
  size_t batches = 0;
  size_t finished = 0;
  bool starved = false;
  std::atomic<size_t> failure{kNone};

  void failedat(size_t position) {
    size_t seen = failure.load();
    while (position < seen && !failure.compare_exchange_weak(seen, position)) {
    }
  }
};

// What one batch found, handed to its slot under the lock.
struct BatchResult {
  std::vector<DocumentNote> notes;
  std::vector<size_t> busy;
  size_t opened = 0;
  bool starved = false;
};

class TreeReading {
 public:
  TreeReading(size_t count, const ReadOptions& options,
              const std::function<bool(size_t, TreeDirRead&)>& admit,
              const std::function<bool(size_t, DirRead*)>& done)
      : count_(count), options_(options), admit_(admit), done_(done),
        ahead_(std::max<size_t>(treelookahead(options.jobs), 1)) {}

  void helper();
  void caller();
  std::exception_ptr thrown;

 private:
  // The scanner and the buffers of one thread.
  struct Worker {
    MetaScanner scanner;
    std::string messages;
    std::string buffer;
    Worker() { scanner.setmessages(&messages); }
  };

  bool claim(Slot*& slot, size_t& start);  // under the lock
  BatchResult readbatch(Worker& worker, Slot& slot, size_t start);
  void hand(Slot& slot, BatchResult&& result);  // under the lock
  void admitmore(size_t current);
  void pause();
  void resume();
  void handback(Slot& slot);

  const size_t count_;
  const ReadOptions& options_;
  const std::function<bool(size_t, TreeDirRead&)>& admit_;
  const std::function<bool(size_t, DirRead*)>& done_;
  const size_t ahead_;

  std::mutex lock_;
  std::condition_variable work_;   // helpers: a batch to claim, the pause over, or the end
  std::condition_variable ready_;  // the caller: a batch done, or the helpers at rest
  std::deque<std::unique_ptr<Slot>> slots_;  // admitted, not handed back; front_ first
  size_t front_ = 0;
  size_t admitted_ = 0;
  size_t claimdir_ = 0;    // the directory whose batches are being claimed
  size_t claimstart_ = 0;  // its next position
  size_t active_ = 0;      // threads reading a batch
  bool paused_ = false;
  bool ended_ = false;
  size_t pending_ = 0;  // documents admitted, not handed back (the caller's alone)
};

bool TreeReading::claim(Slot*& slot, size_t& start) {
  while (claimdir_ < admitted_) {
    Slot& at = *slots_[claimdir_ - front_];
    if (claimstart_ < at.size) {
      slot = &at;
      start = claimstart_;
      claimstart_ += kBatchSize;
      ++active_;
      return true;
    }
    ++claimdir_;
    claimstart_ = 0;
  }
  return false;
}

BatchResult TreeReading::readbatch(Worker& worker, Slot& slot, size_t start) {
  BatchResult result;
  const size_t end = std::min(slot.size, start + kBatchSize);
  try {
    for (size_t i = start; i < end; ++i) {
      // Nothing after the first failure is used.
      if (i > slot.failure.load(std::memory_order_relaxed)) break;
      FileEntry& entry = slot.read.entries[i];
      entry.filename.assign((*slot.dir.names)[i].c_str());
      bool refused = false, opened = false;
      Status status = readone(entry, slot.dir.dirfd, slot.options, worker.scanner, worker.buffer,
                              opened, &refused);
      if (opened) ++result.opened;
      if (refused) {
        result.busy.push_back(i);
        continue;
      }
      if (!status.ok()) slot.failedat(i);
      if (worker.messages.empty() && status.ok()) continue;
      result.notes.push_back(DocumentNote{i, std::move(worker.messages), std::move(status)});
      worker.messages.clear();
    }
  } catch (const std::bad_alloc&) {
    result.starved = true;
    worker.messages.clear();
  }
  return result;
}

void TreeReading::hand(Slot& slot, BatchResult&& result) {
  try {
    slot.read.notes.insert(slot.read.notes.end(), std::make_move_iterator(result.notes.begin()),
                           std::make_move_iterator(result.notes.end()));
    slot.busy.insert(slot.busy.end(), result.busy.begin(), result.busy.end());
  } catch (const std::bad_alloc&) {
    result.starved = true;
  }
  slot.read.opened += result.opened;
  slot.starved = slot.starved || result.starved;
  ++slot.finished;
  --active_;
  ready_.notify_all();
}

void TreeReading::helper() {
  // A helper without the memory for its scanner leaves its share to the others.
  try {
    Worker worker;
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      Slot* slot = nullptr;
      size_t start = 0;
      while (!ended_ && (paused_ || !claim(slot, start))) work_.wait(held);
      if (ended_) return;
      held.unlock();
      BatchResult result = readbatch(worker, *slot, start);
      held.lock();
      hand(*slot, std::move(result));
    }
  } catch (const std::bad_alloc&) {
  }
}

void TreeReading::admitmore(size_t current) {
  // The next directory is always admitted, so the threads read it while the caller writes;
  // further ones while the handles and the documents ahead stay within bounds.
  while (admitted_ < count_ &&
         (admitted_ <= current + 1 || (admitted_ - current <= ahead_ && pending_ < kAheadDocuments))) {
    auto slot = std::make_unique<Slot>();
    if (admit_(admitted_, slot->dir)) {
      slot->options.jobs = 1;
      slot->options.cache = options_.cache;
      slot->options.bodies = options_.bodies;
      slot->options.cachedir = slot->dir.cachedir;
      slot->options.prefix = slot->dir.prefix.c_str();
      slot->size = slot->dir.names->size();
      slot->read.entries.resize(slot->size);
      slot->batches = (slot->size + kBatchSize - 1) / kBatchSize;
      slot->read.dirfd = slot->dir.dirfd;
    } else {
      slot->kept = true;
    }
    pending_ += slot->size;
    {
      std::lock_guard<std::mutex> held(lock_);
      slots_.push_back(std::move(slot));
      ++admitted_;
    }
    work_.notify_all();
  }
}

void TreeReading::pause() {
  std::unique_lock<std::mutex> held(lock_);
  paused_ = true;
  while (active_ > 0) ready_.wait(held);
}

void TreeReading::resume() {
  {
    std::lock_guard<std::mutex> held(lock_);
    paused_ = false;
  }
  work_.notify_all();
}

void TreeReading::handback(Slot& slot) {
  pending_ -= slot.size;
  std::lock_guard<std::mutex> held(lock_);
  // Every batch of the front was claimed: the claims go on after it.
  if (claimdir_ <= front_) {
    claimdir_ = front_ + 1;
    claimstart_ = 0;
  }
  slots_.pop_front();
  ++front_;
}

void TreeReading::caller() {
  try {
    Worker worker;
    for (size_t i = 0; i < count_; ++i) {
      admitmore(i);
      Slot* slot = nullptr;
      {
        std::lock_guard<std::mutex> held(lock_);
        slot = slots_.front().get();
      }
      bool go = true;
      if (slot->kept) {
        pause();
        go = done_(i, nullptr);
        resume();
      } else {
        bool starved = false;
        {
          // The calling thread reads too while its directory is not done: the caller does the
          // rest when no helper could be had.
          std::unique_lock<std::mutex> held(lock_);
          while (slot->finished < slot->batches) {
            Slot* other = nullptr;
            size_t start = 0;
            if (!paused_ && claim(other, start)) {
              held.unlock();
              BatchResult result = readbatch(worker, *other, start);
              held.lock();
              hand(*other, std::move(result));
            } else {
              ready_.wait(held);
            }
          }
          starved = slot->starved;
        }
        if (starved) throw std::bad_alloc();
        if (!slot->busy.empty()) {
          // What a thread could not open for lack of descriptors is read again here once no
          // other document is open, as a single thread would have; still refused, it is
          // reported as any unreadable document.
          pause();
          std::sort(slot->busy.begin(), slot->busy.end());
          for (size_t position : slot->busy) {
            if (position > slot->failure.load()) break;
            FileEntry& entry = slot->read.entries[position];
            worker.buffer.assign(slot->dir.prefix).append(entry.filename.text);
            Status status = readentry(entry, slot->dir.dirfd, worker.buffer.c_str(),
                                      worker.scanner, slot->options.bodies);
            if (!status.ok()) slot->failedat(position);
            if (worker.messages.empty() && status.ok()) continue;
            slot->read.notes.push_back(
                DocumentNote{position, std::move(worker.messages), std::move(status)});
            worker.messages.clear();
          }
          resume();
        }
        std::sort(slot->read.notes.begin(), slot->read.notes.end(),
                  [](const DocumentNote& a, const DocumentNote& b) {
                    return a.position < b.position;
                  });
        go = done_(i, &slot->read);
      }
      handback(*slot);
      if (!go) break;
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> held(lock_);
    ended_ = true;
  }
  work_.notify_all();
}

}  // namespace

size_t treelookahead(int jobs) {
  // Besides the documents' readers, the walk's handles and a batch of pages (driver/pagebatch),
  // which take their share of the limit first.
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostAhead;
  const long spare = (long(limit.rlim_cur) - 64 - 2 * long(std::max(jobs, 1))) / 8;
  return static_cast<size_t>(std::clamp<long>(spare, 0, long(kMostAhead)));
}

void readtree(size_t count, const ReadOptions& options,
              const std::function<bool(size_t, TreeDirRead&)>& admit,
              const std::function<bool(size_t, DirRead*)>& done) {
  TreeReading reading(count, options, admit, done);
  const int jobs = std::clamp(options.jobs, 1, kMaxJobs);
  fanout(static_cast<size_t>(jobs - 1), [&] { reading.helper(); }, [&] { reading.caller(); });
  if (reading.thrown) std::rethrow_exception(reading.thrown);
}

}  // namespace brindlemap
