// Writing byte texts as JSON string literals.
#include "text/jsontext.h"

#include "text/utf8.h"

namespace brindlemap {

namespace {

void appendunicodeescape(std::string& out, char32_t cp) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

}  // namespace

void appendjsonstring(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = decodeutf8(text, i);
    switch (c.cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c.cp < 0x20 || (c.cp >= 0x7F && c.cp <= 0x9F) || c.cp == 0x2028 || c.cp == 0x2029) {
          appendunicodeescape(out, c.cp);
        } else if (c.valid) {
          out.append(text.substr(i, c.length));
        } else {
          appendutf8(out, 0xFFFD);
        }
    }
    i += c.length;
  }
  out += '"';
}

std::string jsonstring(std::string_view text) {
  std::string out;
  appendjsonstring(out, text);
  return out;
}

}  // namespace brindlemap
