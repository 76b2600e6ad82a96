// The visible form of a text in a message on standard error.
#pragma once

#include <string>
#include <string_view>

namespace brindlemap {

// Appends text with each byte below 0x20 (tab and line feed included) and 0x7f written as
// "\xHH" (two lower-case hex digits), so that a file name cannot move the cursor, retitle the
// terminal or fake a message line; every other byte, '\' included, passes unchanged.
void appendmessagetext(std::string& out, std::string_view text);
std::string messagetext(std::string_view text);  // appendmessagetext into a new string

// The directory relative names are taken in, as the user typed it (-C's), or empty for where
// the program started. The driver sets it once, when it changes to that directory; messages
// then name files as the user sees them from where the program was started.
void setmessagebase(std::string_view directory);

// Returns name as seen from where the program was started: a relative name with the base
// directory before it ("docs/t.template", "." giving "docs/"), any other name as it is.
std::string fromstartpath(std::string_view name);
// Returns messagetext(fromstartpath(name)), for a message.
std::string messagepath(std::string_view name);

}  // namespace brindlemap
