// Character encodings of documents: the labels a page declares, the checks and conversions
// that turn its texts into valid UTF-8 the way a browser reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindlemap {

// How a document's bytes are read. kLegacy is windows-1252, which browsers use for
// iso-8859-1, latin1 and us-ascii too; kOther names its encoding for iconv.
struct Encoding {
  enum Kind : uint8_t { kUnknown, kUtf8, kLegacy, kUtf16le, kUtf16be, kOther };
  Kind kind = kUnknown;
  std::string name;  // for kOther: the declared label, as iconv knows it
};

// Returns the encoding a declared label names (white space around it and case ignored):
// the UTF-8 and windows-1252 labels of the encoding standard, a UTF-16 label as UTF-8 (a
// declaration in the bytes cannot be UTF-16), any other label iconv can open as kOther, and
// kUnknown for a label nobody knows (the declaration then counts as absent).
Encoding encodingforlabel(std::string_view label);

// The charset parameter of a Content-Type value ("text/html; charset=iso-8859-1"), its quotes
// taken off; empty when there is none.
std::string_view contenttypecharset(std::string_view content);

// The byte-order mark at the start of data: its encoding (kUnknown: none) and its length.
Encoding::Kind byteordermark(std::string_view data, size_t* length);

// Appends bytes, read in encoding, as valid UTF-8: UTF-8 with each ill-formed sequence as
// U+FFFD, windows-1252 through its table, others through iconv (a byte it cannot convert
// as U+FFFD; an encoding iconv cannot open as windows-1252).
void appenddecoded(std::string& out, std::string_view bytes, const Encoding& encoding);

}  // namespace brindlemap
