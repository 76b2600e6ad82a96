// Entry ordering: comparing entries by a SortKey, comparing dates, sorting the FileList.
#pragma once

#include <cstdint>

#include "collect/filelist.h"

// The key compareentries uses; set by FileList::sortentries and kept afterwards.
extern int32_t currentsortkey;

// Compares a and b by currentsortkey: -1 when a sorts before b, 0 when equal (always 0 for a
// key outside 0 to 5), +1 otherwise; for kDate the value of comparedates. Descriptions are
// compared without the bytes "|_*" unless they hold nothing else. Bytes compare unsigned.
int compareentries(const FileEntry* a, const FileEntry* b);

// Compares two date texts (pieces split at "/", "-" and blanks, the last piece most
// significant): negative when x is earlier, 0 for the same date, positive when x is later.
// The value is the difference of the first components that differ; pieces saturate at the
// 32-bit limits and the difference is clamped to the int range, so its sign is always right.
int comparedates(const char* x, const char* y);

// Puts list's entries into the order FileList::sortentries gives, without working memory but in
// n^2 comparisons and steps; sortentries falls back to it when its arrays cannot be allocated.
// Returns 0; ends the process with status 1 when it finds the links broken.
int sortentriesinplace(FileList& list, int32_t key, int32_t direction);
