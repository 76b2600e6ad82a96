// The names of HTML's named character references (generated table, see tools/gen_htmlentities.py).
#pragma once

#include <span>
#include <string_view>

namespace brindlemap {

// Returns every name HTML accepts as "&name;", without the '&' and the ';', sorted by byte
// value; the table is static and lives as long as the program.
std::span<const std::string_view> namedreferences();

}  // namespace brindlemap
