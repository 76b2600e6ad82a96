// Built-in page writer: the program's own page layout, the credits block and the date text.
#pragma once

#include <ctime>
#include <string>

namespace brindlemap {

// The time of generation in local time as 24 characters ("Www Mmm dd hh:mm:ss yyyy"). When it
// is unknown (-1), cannot be converted, or its year has not four digits, the text is
// "(date and time unknown) ", of the same 24 characters.
std::string datestamp(time_t generated);

}  // namespace brindlemap
