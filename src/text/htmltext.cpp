// Escaping texts for HTML, keeping the character references an author wrote on purpose.
#include "text/htmltext.h"

#include <algorithm>
#include <cstdint>

#include "text/htmlentities.h"

namespace brindlemap {

namespace {

bool isdigit(char c) { return c >= '0' && c <= '9'; }
bool isalnum(char c) { return isdigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hexvalue(char c) {
  if (isdigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code points a numeric reference may name without a parse error.
bool referable(uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0C;
  return cp < 0x7F || cp > 0x9F;
}

size_t numericlength(std::string_view text) {
  // text begins with "&#".
  size_t i = 2;
  int base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  size_t first = i;
  uint32_t cp = 0;
  for (; i < text.size(); ++i) {
    int d = base == 16 ? hexvalue(text[i]) : (isdigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) break;
    // Saturate: any value past U+10FFFF is as invalid as the largest one.
    cp = std::min<uint32_t>(cp * base + d, 0x110000);
  }
  if (i == first || i == text.size() || text[i] != ';' || !referable(cp)) return 0;
  return i + 1;
}

size_t namedlength(std::string_view text) {
  // text begins with '&' and a letter or digit.
  size_t i = 1;
  while (i < text.size() && isalnum(text[i])) ++i;
  if (i == text.size() || text[i] != ';') return 0;
  auto names = namedreferences();
  return std::binary_search(names.begin(), names.end(), text.substr(1, i - 1)) ? i + 1 : 0;
}

}  // namespace

size_t characterreferencelength(std::string_view text) {
  if (text.size() < 3 || text[0] != '&') return 0;
  if (text[1] == '#') return numericlength(text);
  return isalnum(text[1]) ? namedlength(text) : 0;
}

void appendhtmltext(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '&': {
        size_t n = characterreferencelength(text.substr(i));
        if (n == 0) {
          out += "&amp;";
        } else {
          out.append(text.substr(i, n));
          i += n - 1;
        }
        break;
      }
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += text[i];
    }
  }
}

std::string htmltext(std::string_view text) {
  std::string out;
  appendhtmltext(out, text);
  return out;
}

void appendhtmlescaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string htmlescaped(std::string_view text) {
  std::string out;
  appendhtmlescaped(out, text);
  return out;
}

}  // namespace brindlemap
