// The search index of a tree: every listed document's title, description and link, written as
// a script the modern pages' search box loads (a script, not JSON, so that it loads from disk).
//
// Calling sequence: a tree run makes one SearchIndex, each directory's modern page adds its
// folder and documents while it is written, and the run writes the index once at the end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemap {

// The index's file name, in the tree's start directory; every page refers to it there.
inline constexpr const char kSearchIndexName[] = "search-index.js";
// The first line of the file: what a run checks before it replaces a file of that name.
inline constexpr const char kSearchIndexMark[] = "/* brindlemap search index */\n";

struct Listing;

class SearchIndex {
 public:
  // Adds a folder by its path from the start ("" for the start, "std/collections") and
  // returns its number for add().
  size_t addfolder(std::string_view path);
  // Adds a document of folder: href from the start directory (encoded), title and description
  // as plain text (any bytes: ill-formed UTF-8 is written as U+FFFD).
  void add(size_t folder, std::string_view href, std::string_view title,
           std::string_view description);
  // Adds the folder at path and the listing's documents: their links from the start (the
  // listing's own when they are absolute), titles (the file name when there is none) and
  // descriptions as plain text.
  void addlisting(const Listing& listing, std::string_view path);
  size_t size() const { return count_; }
  // Writes the script: kSearchIndexMark, then one call brindlemapSearchIndex({...}) with the
  // folders and the documents as [folder, href, title, description] in the order added.
  void write(FILE* out) const;

 private:
  std::vector<std::string> folders_;
  std::string documents_;  // the documents' arrays, joined by commas, as they were added
  size_t count_ = 0;
};

}  // namespace brindlemap
