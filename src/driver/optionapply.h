// Option appliers: the effect of one option, as getopt returned it, on the settings, and what
// the chosen formats need of the whole command line.
#pragma once

#include <string>

#include "driver/optionfiles.h"
#include "driver/settings.h"
#include "driver/formats.h"

namespace brindlemap {

// Applies one option (code as the option table gives it, arg its value or null; longform: it
// was given by a long name) to settings and files, writing what help, version and an invalid
// value write. Returns -1 when parsing goes on, or the status the run is to end with.
int applyoption(int code, const char* arg, bool longform, const char* progname,
                CommandFiles& files, Settings& settings);

// Writes a mistake on the command line as one line, progname and then what (which says what
// was wrong and what is taken, its names already made visible with messagetext), followed by
// the line that points to --help; returns 1, the status of a command-line error. The whole
// usage text, which would scroll the one line that matters off the screen, is left to the
// classic options' mistakes.
int refuse(const char* progname, const std::string& what);

// What the chosen format needs of the whole command line once it is read (its default output
// name when -o named none, --base-url for the feeds), writing what is missing. Returns -1 to
// go on, or 1.
int checkformat(const char* progname, Settings& settings, OutputFormat chosen);

}  // namespace brindlemap
