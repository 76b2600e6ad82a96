// The listing's report, shared by every way of loading a list.
#pragma once

#include <string>

#include "collect/namepattern.h"

namespace brindlemap {

// The report of a listing that failed with error: the patterns' label, the system's text and a
// line end.
std::string listingmessage(const NamePatterns& patterns, int error);

}  // namespace brindlemap
