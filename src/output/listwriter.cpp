// List writer (placeholder until the output issue lands).
#include "collect/filelist.h"

void FileList::writelist(FILE* page) {
  std::fputs("\n<div><p>(no files)</p></div>\n", page);
}
