// Item style files: the markup of one list item with {field}s, read from a file and filled in
// for each document.
#pragma once

#include <string>

#include <string_view>

#include "output/listing.h"

namespace brindlemap {

// Reads the named regular file (never blocking on a FIFO) into markup, one trailing line end
// ("\n" or "\r\n") left off. Returns true; or false, markup empty, after "could not open item
// style file NAME: reason" on standard error. With verbose, traces the load.
bool loaditemstyle(const char* filename, bool verbose, std::string& markup);

// Returns markup with its fields filled in for document: {link} (link, as the list writer made
// it), {href} (the document's link address), {file}, {title}, {description}, {category},
// {author}, {date}, {size} (human readable), {mtime} (ISO 8601, local time; empty when not
// known), all but {link} and {href} written as text (htmltext; the file name fully escaped);
// "{{" is one "{". Any other brace is copied as it is.
std::string fillitem(std::string_view markup, const ListedDocument& document,
                     const std::string& link);

// The name of a file that a template names: beside the template (in its directory) when name
// is relative and a file of that name is there, else name as given.
std::string besidetemplate(const char* templatename, const char* name);

}  // namespace brindlemap
