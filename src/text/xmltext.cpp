// Writing byte texts as XML 1.0 character data and attribute values.
#include "text/xmltext.h"

#include "text/utf8.h"

namespace brindlemap {

namespace {

// XML 1.0's Char production; surrogates never come out of decodeutf8.
bool xmlchar(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

// ASCII that stands for itself in content and in either quote: copied without a look.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int b = 0x20; b < 0x80; ++b) {
      plain[b] = b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
    }
    plain[0x09] = plain[0x0A] = true;  // tab and line feed
  }
};
constexpr PlainBytes kPlain;

}  // namespace

void appendxmltext(std::string& out, std::string_view text) {
  // Plain ASCII is copied in runs; markup bytes, controls and every non-ASCII byte are looked at.
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (kPlain.plain[b]) {
      ++i;
      continue;
    }
    const Utf8Char c = decodeutf8(text, i);
    if (b >= 0x80 && c.valid && xmlchar(c.cp)) {
      i += c.length;
      continue;
    }
    out.append(text.substr(run, i - run));
    switch (c.cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\r': out += "&#13;"; break;
      default: appendutf8(out, 0xFFFD);
    }
    i += c.length;
    run = i;
  }
  out.append(text.substr(run));
}

std::string xmltext(std::string_view text) {
  std::string out;
  appendxmltext(out, text);
  return out;
}

}  // namespace brindlemap
