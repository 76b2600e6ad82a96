// Command-line options: reads argv into Settings with getopt_long.
#pragma once

// Reads the options into settings, writing what help, version and command-line errors write.
// Returns -1 when the run goes on, or the status the process is to end with: 0 after help or
// version, 1 after a command-line error. The process itself goes on either way, so a caller may
// parse again (getopt's state is reset at every call). argv may be reordered.
int readoptions(int argc, char** argv);

// readoptions(), then ends the process when it returns a status.
void parseoptions(int argc, char** argv);
