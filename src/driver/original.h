// Original pages: a page this program did not write is kept as NAME.orig before it is replaced.
#pragma once

#include <string>

#include "collect/metascan.h"

namespace brindlemap {

// True when name is a regular file (symbolic links followed) whose meta generator does not name
// this program: a page written by hand or by another tool. A file that cannot be read is not.
bool handwritten(const char* name, MetaScanner& scanner);
// The same for name in the directory dirfd.
bool handwritten(int dirfd, const char* name, MetaScanner& scanner);

// The name an original page is kept under: name + ".orig".
std::string originalname(const std::string& name);

// Before name (in the directory dirfd; shown names it in reports) is replaced: when it is
// handwritten() and name.orig does not exist, makes name.orig a second link to it (a copy where
// the file system has none; never following a link) and reports that on standard error. An
// existing name.orig is never touched. Returns 0, or 1 after reporting why the page could not
// be kept (the caller must then leave name alone).
int keeporiginal(int dirfd, const std::string& name, const std::string& shown,
                 MetaScanner& scanner);

}  // namespace brindlemap
