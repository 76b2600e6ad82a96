// HTML's named character references and what they stand for (generated, see tools/gen_htmlentities.py).
#pragma once

#include <span>
#include <string_view>

namespace brindlemap {

// Returns every name HTML accepts as "&name;", without the '&' and the ';', sorted by byte
// value; the table is static and lives as long as the program.
std::span<const std::string_view> namedreferences();
// Returns the characters each name stands for, as UTF-8, in the order of namedreferences().
std::span<const std::string_view> namedreferencevalues();

}  // namespace brindlemap
