// Links as a page writes them: relative to the page's directory, or absolute from a base URL.
#include "output/href.h"

#include "text/pathtext.h"
#include "text/urltext.h"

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
    appendhrefescaped(out, path.substr(i, slash == std::string_view::npos ? slash : slash - i));
    if (slash == std::string_view::npos) break;
    out += '/';
    i = slash + 1;
  }
  return out;
}

std::string relativehref(std::string_view path, const LinkBase& base) {
  // A document of the page's own directory, the common case, is its name alone.
  if (base.baseurl.empty() && base.todocuments.empty() &&
      path.find('/') == std::string_view::npos) {
    return hrefescaped(path);
  }
  if (!base.baseurl.empty()) {
    // Normalised below the start so that "../index.html" of a subdirectory's page is the
    // start's page, never a part above the base address.
    std::string below = normalizepath(joined(base.fromstart, path));
    if (below == ".") below.clear();
    return joinurl(base.baseurl, pathhref(below));
  }
  return pathhref(joined(base.todocuments, path));
}

std::string absoluteaddress(const std::string& link, std::string_view baseurl) {
  const size_t colon = link.find(':');
  if (colon != std::string::npos && colon < link.find('/')) return link;
  return joinurl(baseurl, link);
}

std::string outputaddress(std::string_view path, std::string_view baseurl) {
  const size_t slash = path.rfind('/');
  return joinurl(baseurl, hrefescaped(slash == std::string_view::npos ? path : path.substr(slash + 1)));
}

}  // namespace brindlemap
