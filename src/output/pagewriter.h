// Built-in page writer: the program's own page layout, the credits block and the date text.
#pragma once

inline constexpr char kProgramName[] = "brindlemap";
inline constexpr char kVersionNumber[] = "2.1.4";
inline constexpr char kVersionLine[] = "brindlemap version 2.1.4";
// The project home page, fixed when the program is built.
inline constexpr char kHomePage[] = BRINDLEMAP_HOMEPAGE;

// The current local date and time as 24 characters ("Www Mmm dd hh:mm:ss yyyy"), in a buffer
// that the next call overwrites.
const char* datestamp();
