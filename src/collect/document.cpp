// What a document says: the body scanner's spans decoded, the summary and title chains, the
// redirect of a refresh.
#include "collect/document.h"

#include <cstring>

#include "text/htmltext.h"
#include "text/utf8.h"

namespace brindlemap {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void trimend(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// The bytes as the reader sees them: decoded, references read, white space folded. A span of a
// document whose every byte is well-formed UTF-8 (wellformed) needs no check of its own.
std::string readable(std::string_view bytes, const Encoding& encoding, bool wellformed) {
  std::string out;
  Utf8Check check;
  if (encoding.kind == Encoding::kUtf8 && !wellformed) check.add(bytes.data(), bytes.size());
  if (encoding.kind == Encoding::kUtf8 && check.valid()) {
    // Most texts are valid UTF-8 and are folded straight from the document's bytes.
    appendfoldedtext(out, bytes);
  } else {
    std::string decoded;
    appenddecoded(decoded, bytes, encoding);
    appendfoldedtext(out, decoded);
  }
  trimend(out);
  return out;
}

// A meta description as the reader sees it: like the listings' other descriptions, its
// content is markup, so references are read and tags left out.
std::string readablemarkup(std::string_view bytes, const Encoding& encoding) {
  std::string decoded;
  appenddecoded(decoded, bytes, encoding);
  std::string plain;
  appendplaintext(plain, decoded);
  std::string out;
  appendfoldedtext(out, plain);
  trimend(out);
  return out;
}

// A heading's text without the link marks documentation generators put beside it.
void dropmarks(std::string& s) {
  static const char* const kMarks[] = {"\xC2\xB6", "\xC2\xA7", "#", "\xF0\x9F\x94\x97"};
  for (bool again = true; again;) {
    again = false;
    for (const char* mark : kMarks) {
      const size_t n = std::strlen(mark);
      if (s.size() >= n && s.compare(s.size() - n, n, mark) == 0) {
        s.resize(s.size() - n);
        trimend(s);
        again = true;
      }
      if (s.size() >= n && s.compare(0, n, mark) == 0) {
        s.erase(0, n);
        while (!s.empty() && s.front() == ' ') s.erase(0, 1);
        again = true;
      }
    }
  }
}

void set(SString& field, const std::string& text) {
  field.assign(text.c_str());
}

std::string_view span(const std::string& buffer, TextSpan s) {
  return std::string_view(buffer).substr(s.begin, s.size());
}

// The last part of a path.
std::string_view basename(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

Encoding documentencoding(const BodyFacts& facts) {
  Encoding encoding;
  if (facts.bom != Encoding::kUnknown) {
    // The scanner gives a UTF-16 document's texts in their UTF-8 form.
    const bool utf16 = facts.bom == Encoding::kUtf16le || facts.bom == Encoding::kUtf16be;
    encoding.kind = utf16 ? Encoding::kUtf8 : facts.bom;
    return encoding;
  }
  if (!facts.charset.empty()) {
    encoding = encodingforlabel(facts.charset);
    if (encoding.kind != Encoding::kUnknown) return encoding;
  }
  encoding.kind = facts.utf8 ? Encoding::kUtf8 : Encoding::kLegacy;
  return encoding;
}

std::string cutsummary(std::string_view text) {
  size_t chars = 0;
  size_t cut = text.size();
  // Byte offsets of the end of character kSummaryLength - 1 (room for the ellipsis).
  for (size_t i = 0; i < text.size(); ++chars) {
    if (chars == kSummaryLength - 1) {
      cut = i;
      break;
    }
    i += decodeutf8(text, i).length;
  }
  if (cut == text.size()) return std::string(text);
  size_t at = text.rfind(' ', cut);
  if (at == std::string_view::npos || at < cut - cut / 4) {
    at = cut;
  }
  std::string out(text.substr(0, at));
  trimend(out);
  // A word cut before its end keeps no dangling punctuation either.
  while (!out.empty() && (out.back() == ',' || out.back() == ';' || out.back() == ':')) {
    out.pop_back();
  }
  out += "\xE2\x80\xA6";
  return out;
}

std::string_view refreshtarget(std::string_view content) {
  size_t i = 0;
  while (i < content.size() && space(content[i])) ++i;
  const size_t digits = i;
  long delay = 0;
  while (i < content.size() && content[i] >= '0' && content[i] <= '9') {
    if (delay < 100) delay = delay * 10 + (content[i] - '0');
    ++i;
  }
  if (i == digits && (i == content.size() || content[i] != '.')) return {};
  while (i < content.size() && (content[i] == '.' || (content[i] >= '0' && content[i] <= '9'))) ++i;
  if (delay >= 10) return {};
  while (i < content.size() && (space(content[i]) || content[i] == ';' || content[i] == ',')) ++i;
  if (i + 3 <= content.size() && (content[i] | 0x20) == 'u' && (content[i + 1] | 0x20) == 'r' &&
      (content[i + 2] | 0x20) == 'l') {
    size_t j = i + 3;
    while (j < content.size() && space(content[j])) ++j;
    if (j < content.size() && content[j] == '=') {
      ++j;
      while (j < content.size() && space(content[j])) ++j;
      i = j;
    }
  }
  std::string_view target = content.substr(i);
  if (!target.empty() && (target.front() == '"' || target.front() == '\'')) {
    const size_t close = target.find(target.front(), 1);
    target = target.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
  while (!target.empty() && space(target.back())) target.remove_suffix(1);
  return target;
}

void understand(const BodyFacts& facts, std::string_view filename, Document& document) {
  const Encoding encoding = documentencoding(facts);
  const TextSpan main = facts.hasmain      ? facts.main
                        : facts.hasarticle ? facts.article
                                           : TextSpan{0, facts.text.size()};
  set(document.text, readable(span(facts.text, main), encoding, facts.utf8));

  document.anchors.clear();
  std::string heading;
  bool headed = false;
  for (const HeadingSpan& h : facts.headings) {
    std::string text = readable(span(facts.text, h.text), encoding, facts.utf8);
    dropmarks(text);
    if (h.level == 1 && !headed && !text.empty()) {
      heading = text;
      headed = true;
    }
    if (h.id.size() == 0 || text.empty()) continue;
    Anchor anchor;
    set(anchor.id, readable(span(facts.ids, h.id), encoding, facts.utf8));
    set(anchor.text, text);
    anchor.level = h.level;
    set(anchor.also, readable(span(facts.ids, h.also), encoding, facts.utf8));
    if (!anchor.id.empty()) document.anchors.push_back(std::move(anchor));
  }
  set(document.heading, heading);

  // The summary: what the head says, else the first paragraph of the main content, else its
  // first text that is not a heading (a page of headings alone has none: they are its title).
  struct Candidate {
    const std::string* text;
    SummarySource source;
  };
  const Candidate metas[] = {{&facts.description, SummarySource::kDescription},
                             {&facts.ogdescription, SummarySource::kOpenGraph},
                             {&facts.twitterdescription, SummarySource::kTwitter}};
  std::string summary;
  SummarySource source = SummarySource::kNone;
  for (const Candidate& c : metas) {
    summary = readablemarkup(*c.text, encoding);
    if (!summary.empty()) {
      source = c.source;
      break;
    }
  }
  if (summary.empty()) {
    for (const TextSpan& p : facts.paragraphs) {
      if (p.begin < main.begin || p.end > main.end) continue;
      summary = readable(span(facts.text, p), encoding, facts.utf8);
      if (!summary.empty()) break;
    }
  }
  if (summary.empty()) {
    // The main content with its headings left out, up to a little past what a summary holds.
    std::string bytes;
    size_t from = main.begin;
    for (const HeadingSpan& h : facts.headings) {
      if (h.level == 0 || h.text.end <= from || h.text.begin >= main.end) continue;
      if (h.text.begin > from) bytes.append(facts.text, from, h.text.begin - from).push_back(' ');
      from = h.text.end;
      if (bytes.size() > 8 * kSummaryLength) break;
    }
    if (from < main.end && bytes.size() <= 8 * kSummaryLength) {
      bytes.append(facts.text, from, std::min(main.end - from, 8 * kSummaryLength));
    }
    summary = readable(bytes, encoding, false);
  }
  if (!summary.empty() && source == SummarySource::kNone) source = SummarySource::kText;
  set(document.summary, cutsummary(summary));
  document.summarysource = source;

  std::string shown = readable(facts.title, encoding, false);
  if (shown.empty()) shown = heading;
  if (shown.empty()) shown = readable(facts.ogtitle, encoding, false);
  if (shown.empty()) {
    shown.clear();
    appendvalidutf8(shown, basename(filename));
  }
  set(document.shown, shown);

  std::string target;
  if (facts.hasrefresh) target = readable(refreshtarget(facts.refresh), encoding, false);
  set(document.redirect, target);
}

}  // namespace brindlemap
