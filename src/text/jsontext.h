// Writing byte texts as JSON string literals.
#pragma once

#include <string>
#include <string_view>

namespace brindlemap {

// Appends text as a JSON string literal, quotes included. Well-formed UTF-8 passes through;
// each ill-formed sequence (per maximal subpart, see decodeutf8) becomes one U+FFFD. '"' and
// '\' are escaped, \b \f \n \r \t stand for their controls, other controls (below U+0020 and
// U+007F..U+009F), U+2028, U+2029 (line ends to JavaScript) and the noncharacters U+FFFE,
// U+FFFF are written as \u00xx / \u2028 with lower-case hex digits. The result is valid UTF-8
// and valid JSON.
void appendjsonstring(std::string& out, std::string_view text);
std::string jsonstring(std::string_view text);  // appendjsonstring into a new string

}  // namespace brindlemap
