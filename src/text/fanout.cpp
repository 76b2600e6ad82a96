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

Helpers::~Helpers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (pthread_t thread : threads_) pthread_join(thread, nullptr);
}

void* Helpers::threadmain(void* helpers) {
  static_cast<Helpers*>(helpers)->serve();
  return nullptr;
}

void Helpers::serve() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return ending_ || (round_ != seen && taken_ < wanted_); });
    if (ending_) return;
    // Each round once: a helper that took it waits for the next.
    seen = round_;
    ++taken_;
    const std::function<void()>& work = *work_;
    lock.unlock();
    work();
    lock.lock();
    if (--running_ == 0) done_.notify_all();
  }
}

void Helpers::run(size_t helpers, const std::function<void()>& work) {
  while (threads_.size() < helpers) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, threadmain, this) != 0) break;
    threads_.push_back(thread);
  }
  const size_t n = std::min(helpers, threads_.size());
  if (n != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    wanted_ = n;
    taken_ = 0;
    running_ = n;
    ++round_;
  }
  wake_.notify_all();
  work();
  // Every helper of the round takes it (they are idle, the round before having ended), and
  // work must outlive them all.
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return running_ == 0; });
}

void Helpers::each(size_t count, int jobs, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  const std::function<void()> loop = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const size_t wanted = std::min(count, size_t(std::max(jobs, 1)));
  run(wanted > 0 ? wanted - 1 : 0, loop);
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
