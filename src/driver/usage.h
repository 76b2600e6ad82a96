// The usage text: what -h and a command-line error write.
#pragma once

#include <string>

namespace brindlemap {

// The usage text for the program named progname, as -h writes it.
std::string usagetext(const char* progname);

// Writes usagetext(progname) to standard error, through the one writer (text/report.h).
void usage(const char* progname);

}  // namespace brindlemap
