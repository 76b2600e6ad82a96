// Command-line options (placeholder until the command-line issue lands).
#include "driver/options.h"

#include <cstring>

#include "driver/settings.h"

void parseoptions(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "-") == 0) settings.tostdout = 1;
    if (std::strcmp(argv[i], "-f") == 0) settings.overwrite = 1;
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) settings.outputname.assign(argv[i + 1]);
    if (std::strcmp(argv[i], "-T") == 0 && i + 1 < argc) settings.pagetitle.assign(argv[i + 1]);
  }
}
