// Meta link text: emphasis markup and link texts built from a document's meta description.
#include "output/metalink.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output/listwriter.h"
#include "text/messagetext.h"

namespace brindlemap {

namespace {

// Turns each mark into open and close alternately, left to right, and closes a span left open.
std::string markup(const std::string& text, char mark, const char* open, const char* close) {
  std::string out;
  bool inside = false;
  for (char c : text) {
    if (c != mark) {
      out += c;
      continue;
    }
    out += inside ? close : open;
    inside = !inside;
  }
  if (inside) out += close;
  return out;
}

void reportbadmeta(const char* filename) {
  std::fprintf(stderr, "something's wrong...  bad meta info in %s\n",
               messagetext(filename).c_str());
}

// The emphasis spans open at a place in a description.
struct Spans {
  bool em = false;
  bool strong = false;
};

// A piece of the marked description between bars, as the part of the description it comes
// from: the spans open where it starts, and whether the closing tags of spans left open at the
// end (which follow the last byte of the marked text) belong to it.
struct Piece {
  const char* begin;
  const char* end;
  Spans spans;
  bool last;
};

void writepiece(const Piece& piece, FILE* page) {
  Spans spans = piece.spans;
  const char* run = piece.begin;
  for (const char* p = piece.begin; p != piece.end; ++p) {
    if (*p != '_' && *p != '*') continue;
    std::fwrite(run, 1, static_cast<size_t>(p - run), page);
    if (*p == '_') {
      std::fputs(spans.em ? "</em>" : "<em>", page);
      spans.em = !spans.em;
    } else {
      std::fputs(spans.strong ? "</strong>" : "<strong>", page);
      spans.strong = !spans.strong;
    }
    run = p + 1;
  }
  std::fwrite(run, 1, static_cast<size_t>(piece.end - run), page);
  if (piece.last) {
    if (spans.em) std::fputs("</em>", page);
    if (spans.strong) std::fputs("</strong>", page);
  }
}

}  // namespace

SString markemphasis(const SString& description) {
  std::string text = markup(description.text, '_', "<em>", "</em>");
  text = markup(text, '*', "<strong>", "</strong>");
  return SString(text.c_str());
}

bool metalink(const SString& marked, const SString& filename, SString& link, const char* href) {
  const std::string d = marked.text;
  const bool leadingbar = !d.empty() && d[0] == '|';

  // At most three non-empty pieces between runs of '|'; further pieces are ignored.
  std::vector<std::string> pieces;
  size_t start = 0;
  while (pieces.size() < 3 && start < d.size()) {
    size_t bar = d.find('|', start);
    if (bar == std::string::npos) bar = d.size();
    if (bar > start) pieces.push_back(d.substr(start, bar - start));
    start = bar + 1;
  }
  if (pieces.empty()) return false;

  std::string before, linktext, after;
  if (!leadingbar) {
    if (pieces.size() == 1) {
      linktext = pieces[0];
    } else {
      before = pieces[0];
      linktext = pieces[1];
      if (pieces.size() == 3) after = pieces[2];
    }
  } else {
    if (pieces.size() == 3) {
      reportbadmeta(filename.text);
      return false;
    }
    linktext = pieces[0];
    if (pieces.size() == 2) after = pieces[1];
  }
  std::string out = before;
  out += href != nullptr ? anchorhref(href, linktext.c_str()).text
                         : anchor(filename.text, linktext.c_str()).text;
  out += after;
  link.assign(out.c_str());
  return true;
}

bool writemetalink(const char* description, const char* filename, FILE* page,
                   const char* href) {
  // The marked text has the description's bars where the description has them (the span tags
  // hold none), so its pieces are found in the description itself.
  const char* const end = description + std::strlen(description);
  Piece pieces[3];
  int count = 0;
  Spans spans;
  for (const char* p = description; count < 3;) {
    const char* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(end - p)));
    if (bar == nullptr) bar = end;
    const Spans at = spans;
    for (const char* q = p; q != bar; ++q) {
      if (*q == '_') spans.em = !spans.em;
      if (*q == '*') spans.strong = !spans.strong;
    }
    const bool last = bar == end;
    if (bar > p || (last && (spans.em || spans.strong))) pieces[count++] = {p, bar, at, last};
    if (last) break;
    p = bar + 1;
  }
  if (count == 0) return false;
  const Piece* before = nullptr;
  const Piece* link = &pieces[0];
  const Piece* after = nullptr;
  if (description[0] != '|') {
    if (count > 1) {
      before = &pieces[0];
      link = &pieces[1];
      if (count == 3) after = &pieces[2];
    }
  } else {
    if (count == 3) {
      reportbadmeta(filename);
      return false;
    }
    if (count == 2) after = &pieces[1];
  }
  if (before != nullptr) writepiece(*before, page);
  std::fputs("<a href=\"", page);
  std::fputs(href != nullptr ? href : hrefescape(filename).text, page);
  std::fputs("\">", page);
  writepiece(*link, page);
  std::fputs("</a>", page);
  if (after != nullptr) writepiece(*after, page);
  return true;
}

}  // namespace brindlemap
