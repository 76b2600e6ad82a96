// Fuzz target: the text layer's escapes, natural order, path helpers, UTF-8 check, folded text
// and search words on arbitrary bytes, checked against the promises their headers make.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzing.h"
#include "text/htmltext.h"
#include "text/jsontext.h"
#include "text/messagetext.h"
#include "text/natural.h"
#include "text/pathtext.h"
#include "text/utf8.h"
#include "text/wordfold.h"
#include "text/xmltext.h"

namespace {

using namespace brindlemap;

// Moves on by each decoded character's own length, so a multi-byte character is judged once, from
// its first byte; an empty text passes.
bool validutf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = decodeutf8(s, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

bool ishex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A JSON string literal: quotes at both ends, only known escapes, no raw control inside.
bool jsonliteral(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up don't count as negative and fail the control
    // test.
    unsigned char c = s[i];
    if (c < 0x20 || c == '"') return false;
    if (c != '\\') continue;
    // The escaped character must come before the closing quote. In the three bytes "\" the index
    // moves to 2, the last byte, and the text is refused as unterminated.
    if (++i + 1 >= s.size()) return false;
    if (s[i] == 'u') {
      if (i + 5 > s.size() - 1) return false;
      for (size_t k = 1; k <= 4; ++k) {
        if (!ishex(s[i + k])) return false;
      }
      i += 4;
    } else if (std::string_view("\"\\bfnrt").find(s[i]) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// XML text: every character allowed by XML 1.0, no raw markup character, every '&' an entity.
bool xmltextok(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = decodeutf8(s, i);
    // A raw carriage return is refused too, since an XML parser would read it as a line feed; it
    // passes only as &#13;.
    if (!c.valid || (c.cp < 0x20 && c.cp != '\t' && c.cp != '\n') || c.cp == 0xFFFE ||
        c.cp == 0xFFFF || c.cp == '<' || c.cp == '>' || c.cp == '"' || c.cp == '\'') {
      return false;
    }
    if (c.cp == '&') {
      std::string_view rest = s.substr(i);
      bool entity = false;
      for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#13;"}) {
        entity = entity || rest.starts_with(e);
      }
      if (!entity) return false;
    }
    i += c.length;
  }
  return true;
}

}  // namespace

// The input: texts separated by NUL bytes; the first is escaped, the first three are compared
// and taken as paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts = fuzzing::splitnul(data, size, 3);
  while (texts.size() < 3) texts.emplace_back();
  std::string_view whole(reinterpret_cast<const char*>(data), size);

  std::string html = htmltext(whole);
  fuzzing::check(html.find_first_of("<>\"") == std::string::npos, "htmltext leaves no markup");
  for (size_t i = html.find('&'); i != std::string::npos; i = html.find('&', i + 1)) {
    fuzzing::check(characterreferencelength(std::string_view(html).substr(i)) > 0,
                   "htmltext: every '&' begins a valid reference");
  }
  fuzzing::check(htmltext(html) == html, "htmltext is idempotent");

  // The check that takes pieces as they come (passing over ASCII a block at a time) says what
  // decoding says, wherever the pieces are cut and wherever a block begins.
  const std::string padded = std::string(size % 160, 'a') + std::string(whole);
  const bool wellformed = validutf8(padded);
  for (size_t cut : {size_t{0}, padded.size() / 3, padded.size() - size / 2}) {
    Utf8Check check;
    check.add(padded.data(), cut);
    check.add(padded.data() + cut, padded.size() - cut);
    fuzzing::check(check.valid() == wellformed, "Utf8Check agrees with decodeutf8");
  }

  // Folded text, its runs found a block at a time: without references it is the text with
  // each run of white space one space and other control bytes dropped, byte after byte.
  std::string folded;
  appendfoldedtext(folded, whole);
  if (whole.find('&') == std::string_view::npos) {
    std::string want;
    for (unsigned char c : whole) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        if (!want.empty() && want.back() != ' ') want += ' ';
      } else if (c >= 0x20 && c != 0x7F) {
        want += static_cast<char>(c);
      }
    }
    fuzzing::check(folded == want, "appendfoldedtext folds as byte after byte");
  }

  std::string json = jsonstring(whole);
  fuzzing::check(validutf8(json), "jsonstring writes valid UTF-8");
  fuzzing::check(jsonliteral(json), "jsonstring writes one JSON string literal");

  std::string xml = xmltext(whole);
  fuzzing::check(xmltextok(xml), "xmltext writes valid XML text");

  // Words found a block at a time are the words found a character at a time.
  std::vector<std::string> fast, plain;
  const size_t words = foldwords(whole, [&](std::string_view w) { fast.emplace_back(w); });
  foldwordsbychar(whole, [&](std::string_view w) { plain.emplace_back(w); });
  fuzzing::check(fast == plain && words == fast.size(), "foldwords finds the words one by one");

  // Joined forms: folded words, each its own fold again, one space between them.
  const std::string joined = joinedwords(whole);
  fuzzing::check(validutf8(joined), "joinedwords writes valid UTF-8");
  fuzzing::check(joined.empty() || (joined.front() != ' ' && joined.back() != ' ' &&
                                    joined.find("  ") == std::string::npos),
                 "joinedwords: words between single spaces");
  auto unspaced = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  fuzzing::check(unspaced(foldedwords(joined)) == unspaced(joined),
                 "joinedwords writes folded words");

  std::string message = messagetext(whole);
  for (unsigned char c : message) {
    fuzzing::check(c >= 0x20 && c != 0x7f, "messagetext leaves no control byte");
  }

  const std::string &a = texts[0], &b = texts[1], &c = texts[2];
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  fuzzing::check(sign(naturalcompare(a, b)) == -sign(naturalcompare(b, a)), "antisymmetric");
  fuzzing::check((naturalcompare(a, b) == 0) == (a == b), "0 only for equal texts");
  if (naturalcompare(a, b) < 0 && naturalcompare(b, c) < 0) {
    fuzzing::check(naturalcompare(a, c) < 0, "natural order is transitive");
  }

  std::string norm = normalizepath(a);
  fuzzing::check(normalizepath(norm) == norm, "normalizepath is idempotent");
  std::string from = "/" + a, to = "/" + b;
  std::string rel = relativepath(from, to);
  fuzzing::check(normalizepath(from + "/" + rel) == normalizepath(to),
                 "relativepath leads from the directory to the path");
  return 0;
}
