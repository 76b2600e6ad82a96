// Where a tree page is, made from the walk's directories.
#include "output/treeplace.h"

#include <algorithm>

namespace brindlemap {

TreePlace treeplace(const std::vector<TreeDir>& dirs, size_t index, const std::string& pagename,
                    const LinkBase& base, const std::string& starttitle) {
  return treeplace(dirs, index, std::vector<std::string>(dirs.size(), pagename), base, starttitle);
}

TreePlace treeplace(const std::vector<TreeDir>& dirs, size_t index,
                    const std::vector<std::string>& pagenames, const LinkBase& base,
                    const std::string& starttitle) {
  TreePlace place;
  std::vector<size_t> chain;  // the start .. the folder itself
  for (size_t at = index;; at = dirs[at].parent) {
    chain.push_back(at);
    if (at == 0 || dirs[at].parent == at) break;
  }
  std::reverse(chain.begin(), chain.end());
  for (size_t level = 1; level < chain.size(); ++level) place.path.push_back(dirs[chain[level]].name);
  std::string up;
  for (size_t level = chain.size() - 1; level-- > 0;) {
    up += "../";
    place.ancestors.push_back({relativehref(up + pagenames[chain[level]], base),
                               level == 0 ? starttitle : dirs[chain[level]].name, 0});
  }
  std::reverse(place.ancestors.begin(), place.ancestors.end());
  place.root = up;
  for (size_t sub : dirs[index].subdirs) {
    if (!dirs[sub].listed) continue;
    place.subfolders.push_back(
        {relativehref(dirs[sub].name + "/" + pagenames[sub], base), dirs[sub].name,
         dirs[sub].documents});
  }
  return place;
}

// Gives "a / b" for the path a, b, and an empty string for the start page.
std::string placepath(const TreePlace& place) {
  std::string out;
  for (const std::string& name : place.path) {
    if (!out.empty()) out += " / ";
    out += name;
  }
  return out;
}

}  // namespace brindlemap
