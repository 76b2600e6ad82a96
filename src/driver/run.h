// The program's one run: options, document list, page, and the replacement of the output.
#pragma once

// Runs the program with the process's arguments (argv[0] is the name it was invoked by) and
// returns the exit status. Help, version, command-line errors and fatal errors end the process
// from inside.
int runmain(int argc, char** argv);
