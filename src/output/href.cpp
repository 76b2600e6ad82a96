// The address of a document as the page links it.
#include "output/href.h"

#include "output/listwriter.h"

namespace brindlemap {

std::string documenthref(const FileEntry& entry) {
  return hrefescape(entry.filename.text).text;
}

}  // namespace brindlemap
