// Directory scan (placeholder until the scan lands): lists nothing.
#include "collect/filelist.h"

int FileList::load() {
  return scan();
}

int FileList::scan() {
  return 0;
}
