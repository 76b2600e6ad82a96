// Escaping texts for HTML: as text that keeps valid character references, and as plain text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brindlemap {

// Returns the length of the valid character reference at the start of text ("&amp;" gives 5),
// or 0 when text does not begin with one. Valid: "&name;" for a name of HTML's named reference
// table (the semicolon required), "&#D;" or "&#xH;" ("&#X" too) for a code point that an HTML
// parser takes without a parse error: not 0, not above U+10FFFF, not a surrogate, not a
// noncharacter, and not a control other than tab, line feed and form feed (carriage return and
// U+007F..U+009F are parse errors).
size_t characterreferencelength(std::string_view text);

// Appends text as HTML text, fit for element content and quoted attribute values: '<', '>' and
// '"' as entities, '&' as "&amp;" unless it begins a valid character reference, which is kept
// as written. Other bytes pass unchanged (no UTF-8 check).
void appendhtmltext(std::string& out, std::string_view text);
std::string htmltext(std::string_view text);  // appendhtmltext into a new string

// Appends text with every '&', '<', '>' and '"' as an entity: for texts that are never markup,
// such as a file name as link text.
void appendhtmlescaped(std::string& out, std::string_view text);
std::string htmlescaped(std::string_view text);  // appendhtmlescaped into a new string

// Appends markup as the plain text a reader sees: each valid character reference (as
// characterreferencelength takes it) replaced by what it stands for, each tag removed (a '<'
// followed by a letter, '/', '!' or '?', up to the next '>' or the end; any other '<' is a
// character), every other byte kept; the result is valid UTF-8, each ill-formed sequence
// written as U+FFFD (appendvalidutf8). "Fish &amp; <b>chips</b>" gives "Fish & chips".
void appendplaintext(std::string& out, std::string_view markup);
std::string plaintext(std::string_view markup);  // appendplaintext into a new string

// Appends text (valid UTF-8, the characters between a document's tags) as a reader sees it:
// character references decoded as a browser decodes them in text (a named one with its
// semicolon; a numeric one with or without, U+0080..U+009F read as windows-1252, one naming
// nothing as U+FFFD), each run of white space as one space, other control characters
// dropped. A space is never written at the start of out or after another space; the caller
// trims the end. The result is valid UTF-8.
void appendfoldedtext(std::string& out, std::string_view text);

}  // namespace brindlemap
