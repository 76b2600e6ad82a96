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

}  // namespace brindlemap
