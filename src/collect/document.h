// What a document says, from what the body scanner gathered: its texts decoded into UTF-8 as
// a browser decodes them, its summary, the title a reader sees and a redirect's target.
#pragma once

#include <string>
#include <string_view>

#include "collect/bodyscan.h"
#include "collect/filelist.h"

namespace brindlemap {

// The longest summary, in characters, before it is cut at a word.
inline constexpr size_t kSummaryLength = 200;

// Fills document from facts (a finished scan of the document named filename, which is the
// last resort for its shown title). Every text set is valid UTF-8.
void understand(const BodyFacts& facts, std::string_view filename, Document& document);

// The encoding the document's texts are read in: its byte-order mark (UTF-8 for a UTF-16 one,
// whose texts the scanner gives decoded), else the encoding a meta tag of its first 1,024
// bytes declares, else UTF-8 when every byte is well-formed UTF-8, else windows-1252.
Encoding documentencoding(const BodyFacts& facts);

// Returns text (valid UTF-8, white space folded) cut after a word so that it has at most
// kSummaryLength characters with the "…" that then ends it; a text without a space in its
// last quarter is cut inside the word.
std::string cutsummary(std::string_view text);

// The target of a refresh whose content is "delay; url=target" with a delay under 10
// seconds (the target as written, quotes taken off); empty when content is no such redirect.
std::string_view refreshtarget(std::string_view content);

}  // namespace brindlemap
