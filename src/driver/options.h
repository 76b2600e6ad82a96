// Command-line options: reads argv into a Settings value with getopt_long.
#pragma once

#include "driver/settings.h"

namespace brindlemap {

// Reads the options into settings (which should start as Settings{}), writing what help,
// version and command-line errors write, reports each ignored non-option argument, and loads
// the --custom style file once the whole line is read (a relative name inside -C's directory;
// the driver changes to that directory itself). Returns -1 when the run goes on, or the status the run is to end with: 0 after
// help or version, 1 after a command-line error. A caller may parse again (getopt's state is
// reset at every call). argv itself is left as it is (the parser reorders a copy).
int readoptions(int argc, char** argv, Settings& settings);

}  // namespace brindlemap
