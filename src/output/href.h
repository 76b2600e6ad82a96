// Links as a page writes them: a document's or a page's href seen from where the page is.
#pragma once

#include <string>
#include <string_view>

namespace brindlemap {

// Where the page's links start from. The default (both texts empty) is a page in its documents'
// own directory, whose links are the bare percent-encoded file names.
struct LinkBase {
  // The documents' directory as a path from the page's directory ("../docs"); empty when the
  // page is in that directory. Not encoded.
  std::string todocuments;
  // When not empty every link is absolute: baseurl, the address of the tree's start directory,
  // joined with the target's path below that directory (fromstart + name).
  std::string baseurl;
  // The documents' directory as a path below the start directory; empty at the start.
  std::string fromstart;
};

// The path with each '/'-separated part percent-encoded as hrefescape() encodes a file name,
// the '/' between parts kept: "a b/c.html" gives "a%20b/c.html".
std::string pathhref(std::string_view path);

// The href of the document named filename (no directory part) in the documents' directory.
// With the default base it is hrefescape(filename), byte for byte.
std::string documenthref(const char* filename, const LinkBase& base);

// The href of a file given by its path from the documents' directory ("sub/index.html",
// "../index.html"). For an absolute link the path is normalised below the start directory.
std::string relativehref(std::string_view path, const LinkBase& base);

}  // namespace brindlemap
