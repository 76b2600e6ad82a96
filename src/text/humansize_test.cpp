// Tests for human-readable sizes, at the rounding boundaries of each form.
#include "text/humansize.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brindlemap {
namespace {

TEST(HumanSize, Boundaries) {
  constexpr uint64_t Ki = 1024, Mi = Ki * Ki, Gi = Mi * Ki, Ti = Gi * Ki, Ei = Ti * Ki * Ki;
  struct Case {
    uint64_t bytes;
    const char* want;
  } kCases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {999, "999 B"},
      {1023, "1023 B"},
      {Ki, "1.0 KiB"},
      {1075, "1.0 KiB"},   // 1.0498
      {1076, "1.1 KiB"},   // 1.0508
      {1280, "1.3 KiB"},   // 1.25 exactly: halves up
      {12595, "12.3 KiB"},
      {102348, "99.9 KiB"},  // 99.949
      {102349, "100 KiB"},   // 99.950: a tenth rounds to 100.0, written whole
      {100 * Ki + 511, "100 KiB"},
      {100 * Ki + 512, "101 KiB"},
      {1048063, "1023 KiB"},     // 1023.499
      {1048064, "1.0 MiB"},      // 1023.5 rounds to 1024: the next unit
      {Mi - 1, "1.0 MiB"},
      {Mi, "1.0 MiB"},
      {Mi * 3 / 2, "1.5 MiB"},
      {2 * Gi, "2.0 GiB"},
      {Ti - 1, "1.0 TiB"},
      {Ei, "1.0 EiB"},
      {UINT64_MAX, "16.0 EiB"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(humansize(c.bytes), c.want);
  }
}

}  // namespace
}  // namespace brindlemap
