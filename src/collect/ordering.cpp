// Entry ordering (placeholder until ordering lands).
#include "collect/ordering.h"

int32_t currentsortkey = 0;

int compareentries(const FileEntry*, const FileEntry*) {
  return 0;
}

int comparedates(const char*, const char*) {
  return 0;
}

int FileList::sortentries(int32_t key, int32_t) {
  currentsortkey = key;
  return 0;
}
