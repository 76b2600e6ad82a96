// Thread fan-out: one piece of work run on the calling thread and on helper threads at once.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace brindlemap {

// Starts up to helpers threads running helperwork, runs callerwork on the calling thread, and
// returns once every helper has returned. A helper that cannot be started (no thread, or no
// memory for one, to be had) is left out, so the work must be shared out such that the calling
// thread alone can finish it: the caller does the rest. Nothing may leave helperwork by an
// exception.
void fanout(size_t helpers, const std::function<void()>& helperwork,
            const std::function<void()>& callerwork);

// fanout with the same work on every thread.
inline void fanout(size_t helpers, const std::function<void()>& work) {
  fanout(helpers, work, work);
}

// Runs work(i) for every i below count on up to jobs threads, the caller's among them, each i
// once.
void foreachindex(size_t count, int jobs, const std::function<void(size_t)>& work);

// Threads kept for many fan-outs, so that work cut into many small pieces (a tree's folders,
// each fanned out) does not start and join threads for each. One caller at a time: run() and
// each() are not to be called from two threads at once. The destructor ends and joins the
// threads.
class Helpers {
 public:
  Helpers() = default;
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;
  ~Helpers();
  // fanout(helpers, work) on kept threads: those missing are started first, as many as can be;
  // with fewer, the caller does the rest, as with fanout.
  void run(size_t helpers, const std::function<void()>& work);
  // foreachindex(count, jobs, work) on kept threads.
  void each(size_t count, int jobs, const std::function<void(size_t)>& work);

 private:
  static void* threadmain(void* helpers);
  void serve();
  std::mutex mutex_;
  std::condition_variable wake_;  // a round to take, or the end
  std::condition_variable done_;  // the round's last helper returned
  std::vector<pthread_t> threads_;
  const std::function<void()>* work_ = nullptr;
  uint64_t round_ = 0;
  size_t wanted_ = 0;   // helpers this round
  size_t taken_ = 0;    // helpers that took it
  size_t running_ = 0;  // helpers that have not yet returned from it
  bool ending_ = false;
};

// Work run on a thread of its own while the caller goes on. start() begins it (when no thread
// can be started, on the caller's thread before start() returns); wait() returns once it has
// returned. One piece of work at a time: start() waits for the one before. The destructor
// waits too. Nothing may leave work by an exception.
class Background {
 public:
  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() { wait(); }
  void start(std::function<void()> work);
  void wait();

 private:
  std::function<void()> work_;
  pthread_t thread_{};
  bool running_ = false;
};

}  // namespace brindlemap
