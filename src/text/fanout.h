// Thread fan-out: one piece of work run on the calling thread and on helper threads at once.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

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
