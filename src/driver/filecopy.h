// File copy: a regular file copied to a new name in the same directory, durably.
#pragma once

namespace brindlemap {

// Copies the regular file from to the new name to (created with O_EXCL, so an existing file is
// never written into), both in the directory dirfd, with exactly from's mode, and makes the copy
// durable. Returns true, or false with errno set and nothing left at to (EINVAL: from is not a
// regular file).
bool copyfile(int dirfd, const char* from, const char* to);

}  // namespace brindlemap
