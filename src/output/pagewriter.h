// Built-in page writer: the program's own page layout, the credits block and the date text.
#pragma once

#include <ctime>
#include <string>

namespace brindlemap {

inline constexpr char kProgramName[] = "brindlemap";
inline constexpr char kVersionNumber[] = "2.1.4";
inline constexpr char kVersionLine[] = "brindlemap version 2.1.4";
// The project home page, fixed when the program is built.
inline constexpr char kHomePage[] = BRINDLEMAP_HOMEPAGE;

// The current local date and time as 24 characters ("Www Mmm dd hh:mm:ss yyyy"). SOURCE_DATE_EPOCH
// (decimal seconds since the epoch), when set, is used in place of the clock. When the time cannot
// be read or converted, or its year has not four digits, the text is "(date and time unknown) ", of
// the same 24 characters.
std::string datestamp();

// The time of generation that datestamp() shows: SOURCE_DATE_EPOCH when set, else the clock.
// Returns false when the clock cannot be read.
bool generationtime(time_t& now);

}  // namespace brindlemap
