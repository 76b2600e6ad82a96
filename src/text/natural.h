// Natural order of texts: letters without regard to case, runs of digits by their value.
#pragma once

#include <string_view>

namespace brindlemap {

// Returns <0, 0 or >0 as a sorts before, with or after b in natural order, a total order with 0
// only for equal texts. The texts are read as tokens: each run of ASCII digits is one token worth
// its value, every other byte one token with A-Z taken as a-z. Tokens compare in turn: two numbers
// by value (any length), two bytes by value, a number and a byte by the number's first digit, and
// a text that runs out first sorts first ("Chapter 2" < "Chapter 10" < "chapter 11", "11.2" <
// "11.10"). Texts equal so far are ordered by their first pair of equal numbers written with
// different leading zeros, fewer zeros first ("a1" < "a01"), and then by plain byte order, so
// texts differing only in case order capitals first ("Apple" < "apple").
int naturalcompare(std::string_view a, std::string_view b);

}  // namespace brindlemap
