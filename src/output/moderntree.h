// The parts of a modern tree page that say where it is: breadcrumbs, the folders below with
// their document counts, the way up, and the search box of the whole tree.
#pragma once

#include <cstdio>
#include <string>

#include "output/treeplace.h"

namespace brindlemap {

// Returns the breadcrumbs of place as a <nav class="crumbs">: a link to each page above, then
// the folder itself, unlinked; empty at the start. Also what a template's breadcrumbs tag
// inserts.
std::string breadcrumbs(const TreePlace& place);

// Writes the search box of the tree to page, hidden until the search script shows it; the
// index is the file kSearchIndexName in the start folder (place.root from the page).
void writesearchbox(const TreePlace& place, FILE* page);

// Writes the folders below place (each with its documents) and, below the start, the link to
// the parent's page naming the parent; nothing when there is neither.
void writefolders(const TreePlace& place, FILE* page);

}  // namespace brindlemap
