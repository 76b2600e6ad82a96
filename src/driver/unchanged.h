// Outputs that would not change: a file whose bytes already are the new ones is left untouched.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace brindlemap {

// Whether name in the directory dirfd (AT_FDCWD: the current one) is a regular file, not reached
// through a link, of the running user, whose bytes are exactly bytes. Reads it only when its
// size matches; never waits (a FIFO is no match).
bool sameasfile(int dirfd, const char* name, std::string_view bytes);

// A stream that appends to text (the caller's, which outlives the stream); fclose() it before
// using text. A write that cannot get memory fails the stream (ferror), never drops bytes
// silently. Returns null when no stream can be had.
FILE* openstringstream(std::string& text);

}  // namespace brindlemap
