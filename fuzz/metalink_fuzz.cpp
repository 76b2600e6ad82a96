// Fuzz target: emphasis markup and meta link texts on arbitrary descriptions and file names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzzing.h"
#include "output/metalink.h"

namespace {

// The markup rules written with std::string, as a second opinion on the SString code.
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

std::optional<std::string> link(const std::string& marked, const std::string& filename) {
  std::string anchor = "<a href=\"" + filename + "\"></a>";
  size_t into = anchor.find('>') + 1;  // the first '>', also when the file name holds one
  auto put = [&](const std::string& text) {
    return anchor.substr(0, into) + text + anchor.substr(into);
  };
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

void checklink(const std::string& marked, const std::string& filename) {
  std::optional<std::string> want = link(marked, filename);
  SString got;
  bool made;
  {
    fuzzing::MutedConsole muted;  // the report of a malformed description
    made = metalink(SString(marked.c_str()), SString(filename.c_str()), got);
  }
  if (made != want.has_value()) {
    fuzzing::fail(("whether a link is made from " + marked).c_str(), want ? "a link" : "none",
                  made ? got.text : "none");
  }
  if (made && *want != got.text) fuzzing::fail(("link from " + marked).c_str(), *want, got.text);
}

}  // namespace

// The input is a description, a NUL and a file name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts = fuzzing::splitnul(data, size, 2);
  const std::string& description = texts[0];
  std::string filename = texts.size() > 1 ? texts[1] : "doc.html";

  SString marked = markemphasis(SString(description.c_str()));
  std::string want = emphasis(description);
  if (want != marked.text) fuzzing::fail("emphasis", want, marked.text);

  checklink(marked.text, filename);
  checklink(description, filename);  // bars in every arrangement, without the emphasis tags
  return 0;
}
