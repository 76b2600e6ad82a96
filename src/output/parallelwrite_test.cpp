// Tests for parallel formatting: the same bytes in the same order for any thread count, and a
// failure on any thread ending the write without a hang.
#include "output/parallelwrite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <string>

#include "memstream.h"

using namespace brindlemap;

namespace {

// Item i is its number and, every seventh item, nothing at all: runs of uneven length.
void numbers(size_t begin, size_t end, FILE* out) {
  for (size_t i = begin; i < end; ++i) {
    if (i % 7 != 3) std::fprintf(out, "<li>%zu</li>\n", i);
  }
}

std::string written(size_t count, int jobs, const RangeFormatter& format) {
  MemStream stream;
  writeranges(count, jobs, format, stream.stream());
  return stream.text();
}

TEST(WriteRanges, SameBytesForEveryCountOfThreads) {
  for (size_t count : {0, 1, 4095, 4096, 4097, 10000, 100003}) {
    const std::string want = written(count, 1, numbers);
    for (int jobs : {2, 3, 8, 64}) {
      SCOPED_TRACE(testing::Message() << count << " items, " << jobs << " threads");
      EXPECT_EQ(written(count, jobs, numbers), want);
    }
  }
}

TEST(WriteRanges, FailureOnAnyRunEndsTheWriteWithItsError) {
  for (size_t failing : {0, 5000, 99999}) {
    SCOPED_TRACE(testing::Message() << "failing at item " << failing);
    std::atomic<int> calls{0};
    auto format = [&](size_t begin, size_t end, FILE* out) {
      ++calls;
      if (begin <= failing && failing < end) throw std::bad_alloc();
      numbers(begin, end, out);
    };
    MemStream stream;
    EXPECT_THROW(writeranges(100000, 8, format, stream.stream()), std::bad_alloc);
    // What is written is a prefix of the page, never a later part before an earlier one.
    const std::string whole = written(100000, 1, numbers);
    const std::string got = stream.text();
    EXPECT_EQ(whole.compare(0, got.size(), got), 0);
    EXPECT_LT(got.size(), whole.size());
  }
}

}  // namespace
