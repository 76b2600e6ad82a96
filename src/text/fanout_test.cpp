// Tests for the thread fan-out and for work run in the background.
#include "text/fanout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace brindlemap;

TEST(Fanout, EveryIndexOnce) {
  for (int jobs : {1, 4, 64}) {
    SCOPED_TRACE(jobs);
    std::vector<std::atomic<int>> seen(1000);
    foreachindex(seen.size(), jobs, [&](size_t i) { ++seen[i]; });
    for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
  }
}

// Kept threads across many rounds of different widths: each index once per round, every
// helper done when a round returns (its work's state is on the caller's stack), and the
// rounds taken from two different threads one after the other.
TEST(Fanout, KeptHelpersRunEveryRoundWhole) {
  Helpers helpers;
  auto rounds = [&](int from) {
    for (int round = from; round < from + 200; ++round) {
      std::vector<std::atomic<int>> seen(1 + round % 97);
      const int jobs = 1 + round % 9;
      helpers.each(seen.size(), jobs, [&](size_t i) { ++seen[i]; });
      for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
      std::atomic<int> ran{0};
      helpers.run(round % 5, [&] { ++ran; });
      ASSERT_EQ(ran.load(), 1 + round % 5);
    }
  };
  rounds(0);
  Background other;
  other.start([&] { rounds(200); });
}

TEST(Fanout, BackgroundWorkRunsInTheOrderStarted) {
  std::vector<int> order;  // written by one piece of work at a time
  {
    Background background;
    for (int i = 0; i < 20; ++i) background.start([&order, i] { order.push_back(i); });
    background.wait();
    EXPECT_EQ(order.size(), 20u);
    background.start([&order] { order.push_back(20); });
  }  // the destructor waits
  ASSERT_EQ(order.size(), 21u);
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(order[i], i);
}
