// Links as a page writes them: relative to the page's directory, or absolute from a base URL.
#include "output/href.h"

#include "output/listwriter.h"
#include "text/pathtext.h"

namespace brindlemap {

namespace {

std::string joined(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  out += '/';
  out.append(name);
  return out;
}

}  // namespace

std::string pathhref(std::string_view path) {
  std::string out;
  size_t i = 0;
  for (;;) {
    size_t slash = path.find('/', i);
    std::string part(path.substr(i, slash == std::string_view::npos ? slash : slash - i));
    out += hrefescape(part.c_str()).text;
    if (slash == std::string_view::npos) break;
    out += '/';
    i = slash + 1;
  }
  return out;
}

std::string documenthref(const char* filename, const LinkBase& base) {
  if (base.baseurl.empty() && base.todocuments.empty()) return hrefescape(filename).text;
  return relativehref(filename, base);
}

std::string relativehref(std::string_view path, const LinkBase& base) {
  if (!base.baseurl.empty()) {
    // Normalised below the start so that "../index.html" of a subdirectory's page is the
    // start's page, never a part above the base address.
    std::string below = normalizepath(joined(base.fromstart, path));
    if (below == ".") below.clear();
    return joinurl(base.baseurl, pathhref(below));
  }
  return pathhref(joined(base.todocuments, path));
}

}  // namespace brindlemap
