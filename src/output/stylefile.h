// Custom list style file: the four lines that fill a CustomStyle.
#pragma once

#include "output/liststyle.h"

namespace brindlemap {

// Fills custom's four texts from the named file; falls back to the unnumbered style's texts,
// with two messages on standard error, when the file cannot be read. With verbose, traces the
// load and the four texts on standard error.
void loadliststyle(const char* filename, bool verbose, CustomStyle& custom);

}  // namespace brindlemap
