// Writing names and addresses into link addresses: percent-encoding and the schemes linked to.
#pragma once

#include <string>
#include <string_view>

namespace brindlemap {

// Appends the file name as an href value: every byte outside A-Z a-z 0-9 and - . _ ~ ! $ ' ( )
// * + , ; = @ becomes %XX (upper-case hex), so the name is always read as one relative path and
// never as a scheme, query, fragment or the end of the attribute.
void appendhrefescaped(std::string& out, std::string_view filename);
std::string hrefescaped(std::string_view filename);  // appendhrefescaped into a new string

// Appends an address given on the command line with every byte that may not stand raw in a
// double-quoted attribute of HTML or XML, or in a URL, percent-encoded: controls, blank, '"',
// '<', '>', '&', '\\', '^', '`', '{', '|', '}', DEL and every byte above 127. The rest (the
// address's own '%XX', '/', '?', '#', ':' ...) is kept, so the address means what it said.
void appendurlescaped(std::string& out, std::string_view url);
std::string urlescaped(std::string_view url);  // appendurlescaped into a new string

// True when url begins with "http://" or "https://" (the scheme in any letter case) and has
// something after the "//": the only addresses a page links to as its base.
bool ishttpurl(std::string_view url);

}  // namespace brindlemap
