// Thread fan-out: helpers started as far as the system allows, always joined.
#include "text/fanout.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace brindlemap {

namespace {

void* helpermain(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

// Threads come from pthread_create, whose failure is a return value: std::thread reports it by
// throwing, and under a descriptor or memory limit that unwinding is the very thing that fails.
void fanout(size_t helpers, const std::function<void()>& helperwork,
            const std::function<void()>& callerwork) {
  std::vector<pthread_t> started;
  started.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) {
    pthread_t thread;
    // Fewer threads than asked for: the caller does the rest.
    if (pthread_create(&thread, nullptr, helpermain,
                       const_cast<std::function<void()>*>(&helperwork)) != 0) {
      break;
    }
    started.push_back(thread);
  }
  callerwork();
  for (pthread_t thread : started) pthread_join(thread, nullptr);
}

void foreachindex(size_t count, int jobs, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto loop = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const size_t wanted = std::min(count, size_t(std::max(jobs, 1)));
  fanout(wanted > 0 ? wanted - 1 : 0, loop);
}

void Background::start(std::function<void()> work) {
  wait();
  work_ = std::move(work);
  if (pthread_create(&thread_, nullptr, helpermain, &work_) == 0) {
    running_ = true;
  } else {
    work_();
  }
}

void Background::wait() {
  if (!running_) return;
  pthread_join(thread_, nullptr);
  running_ = false;
}

}  // namespace brindlemap
