// Command-line options: reading argv into a Settings value with the option table.
#pragma once

#include "driver/optionfiles.h"
#include "driver/settings.h"

namespace brindlemap {

// Reads the options into settings (which should start as Settings{}) and files, reading no
// file, writing what help, version and command-line errors write, and reporting each ignored
// non-option argument. Returns kGoOn when the run goes on, kAnswered after help or version,
// kRefused after a command-line error. A caller may parse again (getopt's state is reset at
// every call). argv itself is left as it is (the parser reorders a copy).
Parsed parseoptions(int argc, char** argv, Settings& settings, CommandFiles& files);

// parseoptions, then loadoptionfiles when the run goes on; returns as parseoptions does.
Parsed readoptions(int argc, char** argv, Settings& settings);

}  // namespace brindlemap
