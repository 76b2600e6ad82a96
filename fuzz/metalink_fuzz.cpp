// Fuzz target: emphasis markup and meta link texts on arbitrary descriptions and file names,
// against the rules written the plain way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzzing.h"
#include "output/itemlink.h"
#include "text/appender.h"
#include "text/htmltext.h"
#include "text/urltext.h"

using namespace brindlemap;

namespace {

// The emphasis rules written the plain way, as a second opinion.
std::string emphasis(std::string text) {
  struct Marker {
    char ch;
    const char* open;
    const char* close;
  };
  for (Marker m : {Marker{'_', "<em>", "</em>"}, Marker{'*', "<strong>", "</strong>"}}) {
    size_t n = 0;
    for (char c : text) n += c == m.ch;
    for (size_t i = 0; i < n; ++i) text.replace(text.find(m.ch), 1, i % 2 == 0 ? m.open : m.close);
    if (n % 2 == 1) text += m.close;
  }
  return text;
}

// The link from the pieces of the marked description, anchored to href.
std::optional<std::string> link(const std::string& marked, const std::string& href) {
  auto put = [&](const std::string& text) { return "<a href=\"" + href + "\">" + text + "</a>"; };
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : marked + "|") {
    if (c != '|') {
      piece.push_back(c);
    } else if (!piece.empty()) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  pieces.resize(pieces.size() < 3 ? pieces.size() : 3);
  if (pieces.empty()) return std::nullopt;
  if (!marked.empty() && marked[0] == '|') {
    if (pieces.size() == 3) return std::nullopt;
    return put(pieces[0]) + (pieces.size() > 1 ? pieces[1] : "");
  }
  if (pieces.size() == 1) return put(pieces[0]);
  return pieces[0] + put(pieces[1]) + (pieces.size() > 2 ? pieces[2] : "");
}

// The meta link, into a string and into a stream alike, is the rules' link of the marked
// description (escaped first when written as text).
void checklink(const std::string& description, const std::string& filename, bool escape) {
  const std::string href = hrefescaped(filename);
  const std::optional<std::string> want =
      link(emphasis(escape ? htmltext(description) : description), href);
  std::string got;
  Appender to(got);
  bool made;
  char* text = nullptr;
  size_t size = 0;
  bool streamed;
  {
    fuzzing::MutedConsole muted;  // the report of a malformed description
    made = appendmetalink(to, description, href, filename, escape);
    FILE* page = open_memstream(&text, &size);
    if (page == nullptr) return;
    Appender stream(page);
    streamed = appendmetalink(stream, description, href, filename, escape);
    std::fclose(page);
  }
  const std::string written(text, size);
  std::free(text);
  if (made != want.has_value() || streamed != made) {
    fuzzing::fail(("whether a link is made from " + description).c_str(), want ? "a link" : "none",
                  made ? got : "none");
  }
  if (made && *want != got) fuzzing::fail(("link from " + description).c_str(), *want, got);
  if (written != got) fuzzing::fail(("link streamed from " + description).c_str(), got, written);
}

// A file name in an href must come back whole when decoded, and hold nothing that could end
// the attribute or make it more than a relative path; shown as text, it must hold no markup.
void checkescapes(const std::string& filename) {
  static const std::string kSafe =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$'()*+,;=@";
  static const std::string kHex = "0123456789ABCDEF";
  std::string href = hrefescaped(filename);
  std::string decoded;
  for (size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%' && i + 2 < href.size() && kHex.find(href[i + 1]) != std::string::npos &&
        kHex.find(href[i + 2]) != std::string::npos) {
      decoded.push_back(static_cast<char>(kHex.find(href[i + 1]) * 16 + kHex.find(href[i + 2])));
      i += 2;
    } else if (kSafe.find(href[i]) != std::string::npos) {
      decoded.push_back(href[i]);
    } else {
      fuzzing::fail("an href holds only safe bytes and %XX", filename, href);
    }
  }
  if (decoded != filename) fuzzing::fail("an href decodes to the file name", filename, decoded);

  struct Entity {
    const char* name;
    char ch;
  };
  static const Entity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string text = htmlescaped(filename);
  std::string back;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '<' || c == '>' || c == '"')
      fuzzing::fail("escaped text holds no markup", filename, text);
    if (c != '&') {
      back.push_back(c);
      ++i;
      continue;
    }
    const Entity* found = nullptr;
    for (const Entity& e : kEntities) {
      if (text.compare(i, std::strlen(e.name), e.name) == 0) found = &e;
    }
    if (found == nullptr) fuzzing::fail("every & in escaped text starts an entity", filename, text);
    back.push_back(found->ch);
    i += std::strlen(found->name);
  }
  if (back != filename) fuzzing::fail("escaped text reads as the file name", filename, back);
}

}  // namespace

// The input is a description, a NUL and a file name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts = fuzzing::splitnul(data, size, 2);
  const std::string& description = texts[0];
  std::string filename = texts.size() > 1 ? texts[1] : "doc.html";

  std::string marked;
  {
    Appender to(marked);
    Spans spans;
    appendemphasis(to, description, spans, false);
    closespans(to, spans);
  }
  const std::string want = emphasis(description);
  if (want != marked) fuzzing::fail("emphasis", want, marked);

  checkescapes(filename);
  checklink(description, filename, false);
  checklink(description, filename, true);
  return 0;
}
