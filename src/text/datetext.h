// Date texts as documents write them ("25/12/2024", "2024-12-25", "March 3rd 2001"): their pieces
// and their order.
#pragma once

#include <cstdint>
#include <string>

namespace brindlemap {

// True for the bytes that split a date text into its pieces: '/', '-' and the blank.
bool isdateseparator(char c);

// The major, middle and minor component of a date text: its last piece (of at most three)
// first, each read as strtol reads a number (0 when missing), saturating at the 32-bit limits.
void datecomponents(const char* text, int32_t out[3]);

// Compares two date texts (pieces split at "/", "-" and blanks, the last piece most
// significant): negative when x is earlier, 0 for the same date, positive when x is later.
// The value is the difference of the first components that differ; pieces saturate at the
// 32-bit limits and the difference is clamped to the int range, so its sign is always right.
int comparedates(const char* x, const char* y);

// A short key whose byte order is the order of comparedates (equal keys for dates comparedates
// calls the same): each of the three components as its count of hex digits ('0' for zero) and
// those digits in lower case ("25/12/2001": "37d1" "1c" "219"). The modern page sorts its date
// column by it, so the page and the program agree without the page reading dates itself.
std::string datesortkey(const char* text);

}  // namespace brindlemap
