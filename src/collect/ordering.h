// Entry ordering: comparing entries by a SortKey, comparing dates, sorting the FileList.
//
// Why not std::sort: the order of a list is, by definition of the program's output, the order
// that a selection sort over the list leaves. Each pass of that sort takes the first
// best entry at or after its position and exchanges it with the entry there, so entries with
// equal keys do not keep their list order (an exchange can carry one of them behind another):
// a stable sort gives a different page. The literal algorithm needs n^2 comparisons, which a
// directory of tens of thousands of documents cannot afford. So FileList::sortentries ranks the
// keys once (an ordinary sort; equal keys share a rank) and then replays the selection sort
// rank by rank, which is exact and costs n exchanges plus a sort of each rank's positions; the
// reasoning is given at selectionorder() in ordering.cpp; the tests hold the literal algorithm
// as their reference.
//
// Natural order (sortentries with natural) breaks every tie by the file names, so no two keys
// are equal within a directory and any correct sort gives the one order there is; it uses an
// ordinary stable sort.
#pragma once

#include <cstdint>

#include "collect/filelist.h"
#include "text/datetext.h"  // comparedates, the order of kDate

namespace brindlemap {

// Compares a and b by key: -1 when a sorts before b, 0 when equal, +1 otherwise; for kDate the
// value of comparedates; kSize and kMtime by number (time: seconds, then nanoseconds).
// Descriptions are compared without the bytes "|_*" unless they hold nothing else. Bytes
// compare unsigned.
int compareentries(const FileEntry* a, const FileEntry* b, SortKey key);
// The same with natural false; with natural, texts by naturalcompare (text/natural.h) and, when
// the keys are equal (for any key), the file names by naturalcompare: -1, 0 or +1.
int compareentries(const FileEntry* a, const FileEntry* b, SortKey key, bool natural);

}  // namespace brindlemap
