// The backup step and the renames that put a page in place.
#pragma once

#include <string>

#include "text/status.h"

namespace brindlemap {

// With consent an existing output is replaced, and its previous content kept as NAME.bak: a
// second name of the output (or, where the file system has no hard links, a copy) is made as
// kStagingName beside it, renamed over NAME.bak, and only then is the page renamed over the
// output. So NAME.bak always holds the previous or the new backup and the output the previous
// or the new page; when the backup cannot be made the output is left alone.

// Makes name (in the directory dirfd; shown names it in reports) the new name.bak as above.
// Returns ok, or a failure of kind kOutput after reporting why (name.bak is then as it was).
Status makebackup(int dirfd, const std::string& name, const std::string& shown);

// Renames from to to within dirfd, failing when to exists (EEXIST); where the kernel cannot, a
// hard link gives the same guarantee. Returns 0, or -1 with errno set.
int renamenoreplace(int dirfd, const char* from, const char* to);

}  // namespace brindlemap
