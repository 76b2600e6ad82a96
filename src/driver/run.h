// The program's one run: options, document list, page, and the replacement of the output.
#pragma once

namespace brindlemap {

// Runs the program with the process's arguments (argv[0] is the name it was invoked by) and
// returns the exit status. Nothing below it ends the process: every ending comes back here.
int runmain(int argc, char** argv);

}  // namespace brindlemap
