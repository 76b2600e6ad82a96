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

// Printable ASCII other than '"' and '\\': the bytes copied as they are without a look.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int b = 0x20; b < 0x7F; ++b) plain[b] = b != '"' && b != '\\';
  }
};
constexpr PlainBytes kPlain;

}  // namespace

void appendjsonstring(std::string& out, std::string_view text) {
  out += '"';
  // Plain bytes are copied in runs; everything else is looked at.
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    if (kPlain.plain[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    const Utf8Char c = decodeutf8(text, i);
    const bool plain = c.valid && c.cp > 0x9F && c.cp != 0x2028 && c.cp != 0x2029 &&
                       c.cp != 0xFFFE && c.cp != 0xFFFF;
    if (plain) {
      i += c.length;
      continue;
    }
    out.append(text.substr(run, i - run));
    switch (c.cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (!c.valid) {
          appendutf8(out, 0xFFFD);
        } else {
          appendunicodeescape(out, c.cp);
        }
    }
    i += c.length;
    run = i;
  }
  out.append(text.substr(run));
  out += '"';
}

std::string jsonstring(std::string_view text) {
  std::string out;
  appendjsonstring(out, text);
  return out;
}

}  // namespace brindlemap
