// Entry ordering: comparing entries by a SortKey, comparing dates, sorting the FileList.
#pragma once

#include <cstdint>

#include "collect/filelist.h"

// The key compareentries uses; set by FileList::sortentries and kept afterwards.
extern int32_t currentsortkey;

// Compares a and b by currentsortkey: negative when a sorts before b, 0 when equal (always 0
// for a key outside 0 to 5), positive otherwise.
int compareentries(const FileEntry* a, const FileEntry* b);

// Compares two date texts (pieces split at "/", "-" and blanks, the last piece most
// significant): negative when x is earlier, 0 for the same date, positive when x is later.
int comparedates(const char* x, const char* y);
