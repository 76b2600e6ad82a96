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
// value write. Returns kGoOn when parsing goes on, or how the command line ends.
Parsed applyoption(int code, const char* arg, bool longform, const char* progname,
                CommandFiles& files, Settings& settings);

// Writes a mistake on the command line as one line, progname and then what (which says what
// was wrong and what is taken, its names already made visible with messagetext), followed by
// the line that points to --help; returns kRefused. The whole usage text, which would scroll
// the one line that matters off the screen, is left to the classic options' mistakes.
Parsed refuse(const char* progname, const std::string& what);

// What the chosen format needs of the whole command line once it is read (its default output
// name when -o named none, --base-url for the feeds), writing what is missing. Returns kGoOn,
// or kRefused.
Parsed checkformat(const char* progname, Settings& settings, OutputFormat chosen);

}  // namespace brindlemap
