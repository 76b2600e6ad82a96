// Item links: the title link, the meta link and the emphasis marks.
#include "output/itemlink.h"

#include <cstdio>
#include <string>

#include "text/htmltext.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

void appendtext(Appender& out, std::string_view text, bool escape) {
  if (!escape) {
    out.append(text);
    return;
  }
  std::string escaped;
  appendhtmltext(escaped, text);
  out.append(escaped);
}

void reportbadmeta(std::string_view file) {
  std::string line = "something's wrong...  bad meta info in ";
  appendmessagetext(line, file);
  line += '\n';
  reportline(line);
}

// A piece of a description between bars: the part it comes from, the spans open where it
// starts, and whether the closing tags of spans left open at the end of the description belong
// to it (they follow the last byte, after any bar).
struct Piece {
  std::string_view text;
  Spans spans;
  bool last = false;
};

void appendpiece(Appender& out, const Piece& piece, bool escape) {
  Spans spans = piece.spans;
  appendemphasis(out, piece.text, spans, escape);
  if (piece.last) closespans(out, spans);
}

}  // namespace

void appendanchor(Appender& out, std::string_view href, std::string_view text) {
  out.append("<a href=\"");
  out.append(href);
  out.append("\">");
  out.append(text);
  out.append("</a>");
}

void appendemphasis(Appender& out, std::string_view text, Spans& spans, bool escape,
                    bool dropbars) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '_' && c != '*' && (c != '|' || !dropbars)) continue;
    appendtext(out, text.substr(run, i - run), escape);
    run = i + 1;
    if (c == '_') {
      out.append(spans.em ? "</em>" : "<em>");
      spans.em = !spans.em;
    } else if (c == '*') {
      out.append(spans.strong ? "</strong>" : "<strong>");
      spans.strong = !spans.strong;
    }
  }
  appendtext(out, text.substr(run), escape);
}

void closespans(Appender& out, Spans& spans) {
  if (spans.em) out.append("</em>");
  if (spans.strong) out.append("</strong>");
  spans = Spans{};
}

bool appendmetalink(Appender& out, std::string_view description, std::string_view href,
                    std::string_view file, bool escape) {
  // At most three pieces between runs of '|', found in the description itself (the span tags
  // the marks become hold no bar); an empty piece counts only when spans left open at the end
  // close in it.
  Piece pieces[3];
  int count = 0;
  Spans spans;
  for (size_t p = 0; count < 3;) {
    size_t bar = description.find('|', p);
    if (bar == std::string_view::npos) bar = description.size();
    const Spans at = spans;
    for (size_t q = p; q != bar; ++q) {
      if (description[q] == '_') spans.em = !spans.em;
      if (description[q] == '*') spans.strong = !spans.strong;
    }
    const bool last = bar == description.size();
    if (bar > p || (last && (spans.em || spans.strong))) {
      pieces[count++] = {description.substr(p, bar - p), at, last};
    }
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
      reportbadmeta(file);
      return false;
    }
    if (count == 2) after = &pieces[1];
  }
  if (before != nullptr) appendpiece(out, *before, escape);
  out.append("<a href=\"");
  out.append(href);
  out.append("\">");
  appendpiece(out, *link, escape);
  out.append("</a>");
  if (after != nullptr) appendpiece(out, *after, escape);
  return true;
}

void appenditemlink(Appender& out, const ListedDocument& document, const LinkLook& look) {
  if (look.usemeta && appendmetalink(out, document.descriptionhtml(), document.link,
                                     document.file(), look.escapetext)) {
    return;
  }
  out.append("<a href=\"");
  out.append(document.link);
  out.append("\">");
  if (!document.titlehtml().empty()) {
    appendtext(out, document.titlehtml(), look.escapetext);
  } else {
    std::string name;
    appendhtmlescaped(name, document.file());
    out.append(name);
  }
  out.append("</a>");
}

}  // namespace brindlemap
