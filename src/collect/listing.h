// The listing's rules, shared by every way of loading a list: which names it takes and how a
// listing that fails is reported.
#pragma once

namespace brindlemap {

// True for a name that "*.html" matches here: the suffix in any letter case, no leading dot.
bool htmlname(const char* name);

// Writes "*.html: <the system's text for error>" and a line end to standard error.
void reportlisting(int error);

}  // namespace brindlemap
