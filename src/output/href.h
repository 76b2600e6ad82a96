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
  // joined with the target's path below that directory (fromstart + name). Escaped already
  // (urlescaped), as the driver takes it from the command line.
  std::string baseurl;
  // The documents' directory as a path below the start directory; empty at the start.
  std::string fromstart;
};

// The path with each '/'-separated part percent-encoded as hrefescaped() (text/urltext.h)
// encodes a file name, the '/' between parts kept: "a b/c.html" gives "a%20b/c.html".
std::string pathhref(std::string_view path);

// The href of a file given by its path from the documents' directory ("a b.html",
// "sub/index.html", "../index.html"): a document's name alone is hrefescaped(name), byte for
// byte. For an absolute link the path is normalised below the start directory.
std::string relativehref(std::string_view path, const LinkBase& base);

// Returns link when it is absolute already (it holds a ':' before any '/', which a relative
// link never does, since a name's ':' is encoded), else link joined to baseurl.
std::string absoluteaddress(const std::string& link, std::string_view baseurl);

// Returns the absolute address of a file written beside the output: the last part of its
// path, percent-encoded like a document's name, joined to baseurl.
std::string outputaddress(std::string_view path, std::string_view baseurl);

}  // namespace brindlemap
