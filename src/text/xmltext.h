// Writing byte texts as XML 1.0 character data and attribute values.
#pragma once

#include <string>
#include <string_view>

namespace brindlemap {

// Appends text fit for XML 1.0 element content and attribute values in either quote: '&' '<'
// '>' '"' '\'' as &amp; &lt; &gt; &quot; &apos;. Well-formed UTF-8 passes through; each
// ill-formed sequence (per maximal subpart, see decodeutf8) and each character XML 1.0 does not
// allow (controls other than tab, line feed and carriage return; U+FFFE, U+FFFF) becomes one
// U+FFFD. A carriage return is written as &#13; so that a parser keeps it (a raw one would be
// read as a line feed); tab and line feed stay raw (in attribute values a parser reads them as
// spaces). The result is valid UTF-8.
void appendxmltext(std::string& out, std::string_view text);
std::string xmltext(std::string_view text);  // appendxmltext into a new string

}  // namespace brindlemap
