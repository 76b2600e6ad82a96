// The HTML metadata scanner (placeholder until the scanner lands).
#include "collect/metascan.h"

#include <cstdlib>

MetaInfo* meta_scan_file(const char*) {
  return static_cast<MetaInfo*>(std::calloc(1, sizeof(MetaInfo)));
}

void meta_info_free(MetaInfo* info) {
  std::free(info);
}
