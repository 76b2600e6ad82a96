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

namespace {

// Set once before any thread of the run starts, read by any.
std::string& messagebase() {
  static std::string base;
  return base;
}

}  // namespace

void setmessagebase(std::string_view directory) {
  messagebase() = directory;
}

std::string fromstartpath(std::string_view name) {
  const std::string& base = messagebase();
  if (base.empty() || base == "." || name.empty() || name[0] == '/') return std::string(name);
  std::string path = base;
  if (path.back() != '/') path += '/';
  if (name != ".") path += name;
  return path;
}

std::string messagepath(std::string_view name) {
  return messagetext(fromstartpath(name));
}

}  // namespace brindlemap
