// Clean texts for the modern page and item fields: inline marks and a shared title suffix.
#include "output/cleantext.h"

#include <algorithm>

namespace brindlemap {

namespace {

// A letter or digit for the underscore rule: ASCII ones and every byte of a multibyte UTF-8
// character (the letters of other scripts).
bool wordbyte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

std::string marks(std::string_view text, bool emphasis) {
  std::string out;
  out.reserve(text.size() + 16);
  bool em = false;
  bool strong = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '`') {
      const size_t close = text.find('`', i + 1);
      if (close != std::string_view::npos) {
        out += "<code>";
        out.append(text.substr(i + 1, close - i - 1));
        out += "</code>";
        i = close;
        continue;
      }
    } else if (emphasis && c == '_' &&
               !(i > 0 && i + 1 < text.size() && wordbyte(text[i - 1]) && wordbyte(text[i + 1]))) {
      out += em ? "</em>" : "<em>";
      em = !em;
      continue;
    } else if (emphasis && c == '*') {
      out += strong ? "</strong>" : "<strong>";
      strong = !strong;
      continue;
    }
    out += c;
  }
  // Close in the opposite order of opening where both are open; which opened first is not
  // tracked, so <em> (the inner one in the usual *_x_* form) closes first.
  if (em) out += "</em>";
  if (strong) out += "</strong>";
  return out;
}

constexpr std::string_view kSeparators[] = {" \u2014 ", " - ", " | ", " \u00b7 "};

size_t characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string markinline(std::string_view escaped) { return marks(escaped, true); }

std::string markcode(std::string_view escaped) { return marks(escaped, false); }

size_t titlesuffix(const std::vector<std::string_view>& titles) {
  if (titles.size() < 2) return 0;
  // The longest suffix all titles share.
  size_t common = titles[0].size();
  for (std::string_view title : titles) {
    const std::string_view first = titles[0];
    size_t n = 0;
    while (n < common && n < title.size() &&
           title[title.size() - 1 - n] == first[first.size() - 1 - n]) {
      ++n;
    }
    common = n;
  }
  // Its leftmost separator that leaves text before it in every title and 3 characters after.
  const std::string_view first = titles[0];
  const std::string_view shared = first.substr(first.size() - common);
  const size_t shortest = std::min_element(titles.begin(), titles.end(),
                                           [](std::string_view a, std::string_view b) {
                                             return a.size() < b.size();
                                           })->size();
  for (size_t at = 0; at < shared.size(); ++at) {
    for (std::string_view separator : kSeparators) {
      if (shared.substr(at, separator.size()) != separator) continue;
      const size_t suffix = shared.size() - at;
      if (characters(shared.substr(at + separator.size())) >= 3 && shortest > suffix) {
        return suffix;
      }
    }
  }
  return 0;
}

std::string_view suffixtext(std::string_view title, size_t suffix) {
  std::string_view tail = title.substr(title.size() - suffix);
  for (std::string_view separator : kSeparators) {
    if (tail.substr(0, separator.size()) == separator) return tail.substr(separator.size());
  }
  return tail;
}

// A prefix ends with one of the suffix's separators or with a colon: "libstdc++: vector".
constexpr std::string_view kPrefixSeparators[] = {": ", " \u2014 ", " - ", " | ", " \u00b7 "};

size_t titleprefix(const std::vector<std::string_view>& titles) {
  if (titles.size() < 2) return 0;
  size_t common = titles[0].size();
  for (std::string_view title : titles) {
    size_t n = 0;
    while (n < common && n < title.size() && title[n] == titles[0][n]) ++n;
    common = n;
  }
  const std::string_view shared = titles[0].substr(0, common);
  const size_t shortest = std::min_element(titles.begin(), titles.end(),
                                           [](std::string_view a, std::string_view b) {
                                             return a.size() < b.size();
                                           })->size();
  // Its rightmost separator that leaves 3 characters before it and text after it everywhere.
  for (size_t end = shared.size(); end > 0; --end) {
    for (std::string_view separator : kPrefixSeparators) {
      if (end < separator.size() || shared.substr(end - separator.size(), separator.size()) != separator) {
        continue;
      }
      if (characters(shared.substr(0, end - separator.size())) >= 3 && shortest > end) return end;
    }
  }
  return 0;
}

std::string_view prefixtext(std::string_view title, size_t prefix) {
  std::string_view head = title.substr(0, prefix);
  for (std::string_view separator : kPrefixSeparators) {
    if (head.ends_with(separator)) return head.substr(0, head.size() - separator.size());
  }
  return head;
}

}  // namespace brindlemap
