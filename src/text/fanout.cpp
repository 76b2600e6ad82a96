// Thread fan-out: helpers started as far as the system allows, always joined.
#include "text/fanout.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace brindlemap {

void fanout(size_t helpers, const std::function<void()>& helperwork,
            const std::function<void()>& callerwork) {
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (size_t t = 0; t < helpers; ++t) started.emplace_back(helperwork);
  } catch (...) {
    // Fewer threads than asked for: the caller does the rest.
  }
  callerwork();
  for (std::thread& helper : started) helper.join();
}

void foreachindex(size_t count, int jobs, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto loop = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const size_t wanted = std::min(count, size_t(std::max(jobs, 1)));
  fanout(wanted > 0 ? wanted - 1 : 0, loop);
}

}  // namespace brindlemap
