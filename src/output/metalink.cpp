// Meta link text: emphasis markup and link texts built from a document's meta description.
#include "output/metalink.h"

#include <cstdio>
#include <string>
#include <vector>

#include "output/listwriter.h"

namespace brindlemap {

namespace {

// Turns each mark into open and close alternately, left to right, and closes a span left open.
std::string markup(const std::string& text, char mark, const char* open, const char* close) {
  std::string out;
  bool inside = false;
  for (char c : text) {
    if (c != mark) {
      out += c;
      continue;
    }
    out += inside ? close : open;
    inside = !inside;
  }
  if (inside) out += close;
  return out;
}

}  // namespace

SString markemphasis(const SString& description) {
  std::string text = markup(description.text, '_', "<em>", "</em>");
  text = markup(text, '*', "<strong>", "</strong>");
  return SString(text.c_str());
}

bool metalink(const SString& marked, const SString& filename, SString& link, const char* href) {
  const std::string d = marked.text;
  const bool leadingbar = !d.empty() && d[0] == '|';

  // At most three non-empty pieces between runs of '|'; further pieces are ignored.
  std::vector<std::string> pieces;
  size_t start = 0;
  while (pieces.size() < 3 && start < d.size()) {
    size_t bar = d.find('|', start);
    if (bar == std::string::npos) bar = d.size();
    if (bar > start) pieces.push_back(d.substr(start, bar - start));
    start = bar + 1;
  }
  if (pieces.empty()) return false;

  std::string before, linktext, after;
  if (!leadingbar) {
    if (pieces.size() == 1) {
      linktext = pieces[0];
    } else {
      before = pieces[0];
      linktext = pieces[1];
      if (pieces.size() == 3) after = pieces[2];
    }
  } else {
    if (pieces.size() == 3) {
      std::fprintf(stderr, "something's wrong...  bad meta info in %s\n", filename.text);
      return false;
    }
    linktext = pieces[0];
    if (pieces.size() == 2) after = pieces[1];
  }
  std::string out = before;
  out += href != nullptr ? anchorhref(href, linktext.c_str()).text
                         : anchor(filename.text, linktext.c_str()).text;
  out += after;
  link.assign(out.c_str());
  return true;
}

}  // namespace brindlemap
