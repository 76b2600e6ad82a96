// Where a tree page is: its folder's path, the pages of the folders above it, and the folders
// below it with the number of documents each holds, as a tree page shows them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "collect/treewalk.h"
#include "output/href.h"

namespace brindlemap {

// A link to another page of the tree. The name is raw bytes (the writer escapes it).
struct TreeLink {
  std::string href;  // encoded, from the page (relative, or absolute with a base URL)
  std::string name;
  size_t documents = 0;  // a subfolder's documents, here and below; 0 for an ancestor
};

struct TreePlace {
  std::vector<std::string> path;      // the folder's names below the start; empty at the start
  std::vector<TreeLink> ancestors;    // the start's page first, down to the parent's page
  std::vector<TreeLink> subfolders;   // the pages of the folders below, by name
  std::string root;                   // from the page's folder to the start's: "" or "../../"
  bool search = false;  // the tree has a search index (searchindex.h) in its start folder
};

// Returns the place of dirs[index]'s page, whose file name in every folder is pagename; links
// are made as base makes them (its fromstart is the folder's path). The start's name is
// starttitle, which ancestors[0].name holds.
TreePlace treeplace(const std::vector<TreeDir>& dirs, size_t index, const std::string& pagename,
                    const LinkBase& base, const std::string& starttitle);
// As above, with each folder's page named by pagenames (one per entry of dirs): a folder whose
// own page is kept has its listing under another name, and every link to it goes there.
TreePlace treeplace(const std::vector<TreeDir>& dirs, size_t index,
                    const std::vector<std::string>& pagenames, const LinkBase& base,
                    const std::string& starttitle);

// The folder's path as a heading shows it: the names joined by " / " ("std / collections");
// raw bytes.
std::string placepath(const TreePlace& place);

}  // namespace brindlemap
