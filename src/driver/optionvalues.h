// Option values: the numbers and addresses the command line gives, read into plain values.
#pragma once

#include <cstdint>

namespace brindlemap {

// The value of -j: a decimal count from 1 on, taken as at most kMaxJobs. Returns 0 when the
// text is no such count.
int jobcount(const char* text);

// --limit's value: a decimal number of entries, 1 or more, into limit. Returns false (limit
// untouched) for anything else.
bool readlimit(const char* arg, int32_t& limit);

// A --depth value: a decimal number of levels, 0 for the start directory alone, into depth.
// Returns false (depth untouched) for anything else.
bool parsedepth(const char* arg, int32_t& depth);

}  // namespace brindlemap
