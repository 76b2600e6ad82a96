// brindlemap: writes an HTML index page for the HTML documents of the current directory.
#include "driver/run.h"

int main(int argc, char** argv) {
  return brindlemap::runmain(argc, argv);
}
