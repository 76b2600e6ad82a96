// Command-line options: reads argv into Settings with getopt_long.
#pragma once

// Reads the options into settings. Ends the process after help (0), version (0) and command-line
// errors (1).
void parseoptions(int argc, char** argv);
