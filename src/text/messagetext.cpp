// The visible form of a text in a message on standard error.
#include "text/messagetext.h"

namespace brindlemap {

void appendmessagetext(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  for (char ch : text) {
    unsigned char c = ch;
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

std::string messagetext(std::string_view text) {
  std::string out;
  appendmessagetext(out, text);
  return out;
}

}  // namespace brindlemap
