// Lexical path helpers for links written from another directory.
#include "text/pathtext.h"

#include <vector>

namespace brindlemap {

namespace {

// The parts of a normalised path (no empty, "." or removable ".." parts).
std::vector<std::string_view> parts(std::string_view path, bool absolute) {
  // The parts are views into path, so the text behind path must outlive the returned list.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only a real name is taken away. In "../a/../../b" the second ".." removes a, while the
      // third finds ".." at the back and is kept.
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
        continue;
      }
      // At the root nothing is left to remove, so the ".." is dropped.
      if (absolute) continue;
    }
    out.push_back(part);
  }
  return out;
}

std::string joinparts(const std::vector<std::string_view>& list, size_t from, std::string out) {
  for (size_t k = from; k < list.size(); ++k) {
    // The test for a '/' at the end lets the root "/" take its first part without doubling the
    // slash, and an empty out start without one.
    if (!out.empty() && out.back() != '/') out += '/';
    out.append(list[k]);
  }
  return out;
}

}  // namespace

std::string normalizepath(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  std::string out = joinparts(parts(path, absolute), 0, absolute ? "/" : "");
  return out.empty() ? "." : out;
}

std::string relativepath(std::string_view fromdir, std::string_view to) {
  // Both results are kept in named strings because a and b below hold views into them.
  std::string from = normalizepath(fromdir), dest = normalizepath(to);
  auto a = parts(from, true), b = parts(dest, true);
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  // One ".." for each part of from beyond the shared ones: "/srv/pub" to "/srv/docs/a.html" shares
  // srv, climbs once and then appends docs/a.html.
  for (size_t k = common; k < a.size(); ++k) out += out.empty() ? ".." : "/..";
  out = joinparts(b, common, out);
  return out.empty() ? "." : out;
}

std::string joinurl(std::string_view base, std::string_view relative) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // Loops because removing one prefix can uncover another: ".//a" loses "./", then "/". A leading
  // "../" matches neither test and stays.
  for (;;) {
    if (!relative.empty() && relative.front() == '/') {
      relative.remove_prefix(1);
    } else if (relative.starts_with("./")) {
      relative.remove_prefix(2);
    } else {
      break;
    }
  }
  // A lone "." has no slash after it, so the loop leaves it.
  if (relative == ".") relative = {};
  std::string out(base);
  out += '/';
  out.append(relative);
  return out;
}

}  // namespace brindlemap
