// Template processing (placeholder until the template issue lands).
#include "collect/filelist.h"

void FileList::writetemplate(FILE*) {}
