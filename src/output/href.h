// The address of a document as the page links it.
#pragma once

#include <string>

#include "collect/filelist.h"

namespace brindlemap {

// Returns entry's document as a relative href from the page's directory: its name with every
// byte outside the unreserved and sub-delimiter characters percent-encoded (hrefescape), so the
// exact name always comes back when a browser or a crawler resolves it.
std::string documenthref(const FileEntry& entry);

}  // namespace brindlemap
