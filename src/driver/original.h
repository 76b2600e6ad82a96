// Original pages: a page this program did not write is kept as NAME.orig before it is replaced.
#pragma once

#include <string>

#include "collect/metascan.h"
#include "text/status.h"

namespace brindlemap {

// True when name is a regular file (symbolic links followed) that carries no mark of this
// program: neither a meta generator tag naming it nor, in its first 64 KB, the mark of one of
// its listings (JSON, Atom, sitemap). A page written by hand or by another tool; also a file
// that cannot be opened or read, whose origin is unknown.
bool handwritten(const char* name, MetaScanner& scanner);
// The same for name in the directory dirfd (a symbolic link there is followed, once).
bool handwritten(int dirfd, const char* name, MetaScanner& scanner);

// The name an original page is kept under: name + ".orig".
std::string originalname(const std::string& name);

// Before name (in the directory dirfd; shown names it in reports) is replaced: when it is
// handwritten() and name.orig does not exist, makes name.orig a second link to it (a copy where
// the file system has none; never following a link) and, when tell, says so on standard error.
// An existing name.orig is never touched: when it holds the same bytes the page is kept
// already; anything else there (another file, a link, a directory) means the page cannot be
// kept. Returns ok; or, after reporting why the page could not be kept (the caller must then
// leave name alone), a failure of kind kOutput: name.orig is taken by something else, or making
// it failed (a name too long, a full disk), and then worthkeeping is set: the new page is worth
// keeping where it is.
Status keeporiginal(int dirfd, const std::string& name, const std::string& shown,
                    MetaScanner& scanner, bool tell, bool& worthkeeping);

}  // namespace brindlemap
