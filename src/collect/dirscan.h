// Directory listing: the document names of one directory, given as a handle, in byte order.
#pragma once

#include <string>
#include <vector>

#include "collect/namepattern.h"
#include "text/status.h"

namespace brindlemap {

// Appends to names every name of the directory dirfd that patterns takes as a document, in
// ascending byte order (as strcmp compares). dirfd is only read from (its offset is left
// alone); the caller keeps it. A listing that fails, at its start or part-way, appends nothing
// and returns a failure with the message listingmessage(patterns, error) (status 1): it must
// not pass for an empty or shorter one, or the page would drop documents that are there.
// Memory that runs out throws std::bad_alloc.
Status listdocuments(int dirfd, const NamePatterns& patterns, std::vector<std::string>& names);

// The report of a listing that failed with error (also of one that found nothing, ENOENT):
// the patterns' label, the system's text and a line end.
std::string listingmessage(const NamePatterns& patterns, int error);

}  // namespace brindlemap
