// Custom list style file (placeholder until the template issue lands).
#include "output/stylefile.h"

void loadliststyle(const char*) {}
