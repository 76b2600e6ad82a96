// Tests for the time formats, in UTC and in local zones given by POSIX TZ rules.
#include "text/isotime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace brindlemap {
namespace {

// Sets TZ for one test and puts the old value back afterwards.
class ZoneTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the later setenv may overwrite or move the text getenv points
    // to.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    // An empty optional means TZ was not set at all, which differs from set but empty, so it is
    // removed again and not set to "".
    if (saved_) setenv("TZ", saved_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  static void zone(const char* tz) {
    setenv("TZ", tz, 1);
    // localtime_r is not required to read TZ again by itself. Without tzset a case could still be
    // converted in the zone of the case before it.
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

constexpr time_t kWinter = 1797915300;  // 2026-12-22 04:55:00 UTC
constexpr time_t kSummer = 1784350800;  // 2026-07-18 05:00:00 UTC

TEST_F(ZoneTest, Utc) {
  zone("CET-1CEST,M3.5.0,M10.5.0/3");  // must not matter
  struct Case {
    time_t t;
    long ns;
    int digits;
    const char* want;
  } kCases[] = {
      {kWinter, 0, 0, "2026-12-22T04:55:00Z"},
      {kWinter, 999999999, 0, "2026-12-22T04:55:00Z"},  // truncated, never rounded up
      {kWinter, 250000000, 3, "2026-12-22T04:55:00.250Z"},
      {kWinter, 123456789, 9, "2026-12-22T04:55:00.123456789Z"},
      {kWinter, 5, 12, "2026-12-22T04:55:00.000000005Z"},
      {0, 0, 0, "1970-01-01T00:00:00Z"},
      {-1, 0, 0, "1969-12-31T23:59:59Z"},
      {951782400, 0, 0, "2000-02-29T00:00:00Z"},
      {253402300799, 0, 0, "9999-12-31T23:59:59Z"},
      {253402300800, 0, 0, ""},  // year 10000
  };
  // The row asking for 12 digits shows the clamp to nine. The rows for 253402300799 and the second
  // after it sit on either side of the last year that can be written.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(isotime(c.t, c.ns, TimeZone::utc, c.digits), c.want);
  }
  EXPECT_EQ(isodate(kWinter, TimeZone::utc), "2026-12-22");
  // 59 seconds past the minute still shows 04:55, so the seconds are dropped and not rounded.
  EXPECT_EQ(displaytime(kWinter + 59, TimeZone::utc), "2026-12-22 04:55");
  EXPECT_EQ(isodate(253402300800, TimeZone::utc), "");
}

TEST_F(ZoneTest, Local) {
  struct Case {
    const char* tz;
    time_t t;
    const char* want;
    const char* date;
    const char* display;
  } kCases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", kWinter, "2026-12-22T05:55:00+01:00", "2026-12-22",
       "2026-12-22 05:55"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, "2026-07-18T07:00:00+02:00", "2026-07-18",
       "2026-07-18 07:00"},
      {"EST5EDT,M3.2.0,M11.1.0", kWinter, "2026-12-21T23:55:00-05:00", "2026-12-21",
       "2026-12-21 23:55"},
      {"<+0530>-5:30", kWinter, "2026-12-22T10:25:00+05:30", "2026-12-22", "2026-12-22 10:25"},
      {"<-0330>3:30", kWinter, "2026-12-22T01:25:00-03:30", "2026-12-22", "2026-12-22 01:25"},
      {"UTC0", kWinter, "2026-12-22T04:55:00+00:00", "2026-12-22", "2026-12-22 04:55"},
      // An offset with seconds cannot be written: the UTC form, still exact.
      {"<+001730>-0:17:30", kWinter, "2026-12-22T04:55:00Z", "2026-12-22", "2026-12-22 05:12"},
  };
  // POSIX TZ offsets count westward, so "CET-1" lies east of UTC and "EST5" west. 04:55 UTC less
  // five hours is 23:55 on the day before, which is why that row's date differs. With the 17:30
  // offset isotime falls back to UTC, but displaytime stays local: 05:12:30, cut to 05:12.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.tz) + " " + c.want);
    // Must come before the three conversions, as they all read the process's zone.
    zone(c.tz);
    EXPECT_EQ(isotime(c.t, 0, TimeZone::local), c.want);
    EXPECT_EQ(isodate(c.t, TimeZone::local), c.date);
    EXPECT_EQ(displaytime(c.t, TimeZone::local), c.display);
  }
  zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 7000000 ns pads to "007000000", whose first two digits are "00". The fraction stands before
  // the offset.
  EXPECT_EQ(isotime(kWinter, 7000000, TimeZone::local, 2), "2026-12-22T05:55:00.00+01:00");
}

}  // namespace
}  // namespace brindlemap
