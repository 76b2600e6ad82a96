// Formatting times as ISO 8601 / RFC 3339 texts and as a short form for tables.
#pragma once

#include <ctime>
#include <string>

namespace brindlemap {

enum class TimeZone { utc, local };  // local: the process's zone (TZ), as localtime_r reads it

// Each function takes seconds since the epoch (negative before 1970) and returns "" when the
// year falls outside 0000..9999 (which these forms cannot write) or the time cannot be converted.

// Returns "2026-12-22T04:55:00Z" (utc) or "2026-12-22T05:55:00+01:00" (local, the zone's offset
// at that time; "+00:00" for an offset of zero). fractiondigits (0..9, clamped) adds that many
// digits of nanoseconds (0..999999999), truncated: "04:55:00.250Z". A local zone whose offset
// is not whole minutes (old local mean times) cannot be written and gives the utc form.
std::string isotime(time_t seconds, long nanoseconds, TimeZone zone, int fractiondigits = 0);
// Returns "2026-12-22": the calendar date in that zone.
std::string isodate(time_t seconds, TimeZone zone);
// Returns "2026-12-22 05:55": date and time to the minute (truncated) in that zone, no offset.
std::string displaytime(time_t seconds, TimeZone zone);

}  // namespace brindlemap
