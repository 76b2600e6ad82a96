// Tests for the time of generation: SOURCE_DATE_EPOCH read as a number, anything else ignored.
#include "driver/clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "scopedenv.h"

using namespace brindlemap;

namespace {

TEST(GenerationTime, FixedClockOrTheClock) {
  struct {
    const char* value;  // null: unset
    time_t want;        // -1: the clock's time
  } kCases[] = {
      {"0", 0},
      {"1750000000", 1750000000},
      {"253402300800", 253402300800},
      {nullptr, -1},
      {"", -1},
      {"abc", -1},
      {"12x", -1},
      {"-5", -1},
      {" 5", -1},
      {"99999999999999999999999", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    ScopedEnv epoch("SOURCE_DATE_EPOCH", c.value);
    const time_t before = std::time(nullptr);
    const time_t got = generationtime();
    if (c.want != -1) {
      EXPECT_EQ(got, c.want);
    } else {
      EXPECT_GE(got, before);
      EXPECT_LE(got, std::time(nullptr));
    }
  }
}

}  // namespace
