// The search index of a tree, kept as the text it is written as.
#include "output/searchindex.h"

#include "output/href.h"
#include "output/listing.h"
#include "text/htmltext.h"
#include "text/jsontext.h"

namespace brindlemap {

size_t SearchIndex::addfolder(std::string_view path) {
  folders_.emplace_back(path);
  // The number is the folder's position in folders_. Equal paths are not merged: adding one twice
  // gives two numbers.
  return folders_.size() - 1;
}

void SearchIndex::add(size_t folder, std::string_view href, std::string_view title,
                      std::string_view description) {
  // The comma goes before every document but the first, so write() can close the array straight
  // after the last one.
  if (count_ != 0) documents_ += ",\n";
  documents_ += '[';
  documents_ += std::to_string(folder);
  documents_ += ',';
  appendjsonstring(documents_, href);
  documents_ += ',';
  appendjsonstring(documents_, title);
  documents_ += ',';
  appendjsonstring(documents_, description);
  documents_ += ']';
  ++count_;
}

void SearchIndex::addlisting(const Listing& listing, std::string_view path) {
  const size_t folder = addfolder(path);
  // "std/col" gives "std/col/", while the start directory gives nothing, so its links get no
  // leading slash.
  const std::string prefix = path.empty() ? "" : pathhref(path) + "/";
  for (const ListedDocument& d : listing.documents) {
    const bool absolute = d.link.find("://") != std::string::npos;
    // Emptiness is tested on the converted text, so a title that comes to nothing in plaintext()
    // also falls back to the file name.
    const std::string title = plaintext(d.titlehtml());
    add(folder, absolute ? d.link : prefix + pathhref(d.file()), title.empty() ? std::string(d.file()) : title,
        plaintext(d.descriptionhtml()));
  }
}

void SearchIndex::write(FILE* out) const {
  std::string head = kSearchIndexMark;
  head += "brindlemapSearchIndex({\"folders\":[";
  for (size_t i = 0; i < folders_.size(); ++i) {
    if (i != 0) head += ',';
    appendjsonstring(head, folders_[i]);
  }
  head += "],\n\"documents\":[\n";
  std::fwrite(head.data(), 1, head.size(), out);
  // The documents were escaped when added and go out as they are; only the folder names are
  // escaped here.
  std::fwrite(documents_.data(), 1, documents_.size(), out);
  std::fputs("\n]});\n", out);
}

}  // namespace brindlemap
