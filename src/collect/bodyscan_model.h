// The body scanner's rules written the slow, literal way: the whole document at once, one byte
// at a time, every tag read with all its attributes. It is the reference that the unit tests
// and the fuzzer hold BodyScanner to. Only tests and fuzz targets include it.
//
// Two limits of the scanner are left out, as no test document reaches them: the 8 MiB cap on
// the kept text, and a tag that runs past 64 KiB across reads keeping only its name.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect/bodyscan.h"
#include "text/charset.h"

namespace brindlemap::bodyscanmodel {

inline bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string lowered(std::string_view s) {
  std::string out;
  for (char c : s) out += lower(c);
  return out;
}

// Whether every byte of s is part of a well-formed UTF-8 sequence (the Unicode standard's
// table of well-formed byte sequences, row by row).
inline bool wellformed(std::string_view s) {
  auto in = [&](size_t i, int lo, int hi) {
    return i < s.size() && static_cast<unsigned char>(s[i]) >= lo &&
           static_cast<unsigned char>(s[i]) <= hi;
  };
  for (size_t i = 0; i < s.size();) {
    const int b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (b <= 0x7F) n = 1;
    else if (b >= 0xC2 && b <= 0xDF && in(i + 1, 0x80, 0xBF)) n = 2;
    else if (b == 0xE0 && in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF)) n = 3;
    else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && in(i + 1, 0x80, 0xBF) &&
             in(i + 2, 0x80, 0xBF)) n = 3;
    else if (b == 0xED && in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF)) n = 3;
    else if (b == 0xF0 && in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) n = 4;
    else if (b >= 0xF1 && b <= 0xF3 && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) &&
             in(i + 3, 0x80, 0xBF)) n = 4;
    else if (b == 0xF4 && in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) n = 4;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

class Model {
 public:
  explicit Model(std::string_view doc) : doc_(doc) {}

  BodyFacts run() {
    size_t i = 0;
    while (i < doc_.size()) {
      if (comment_) {
        i = passcomment(i);
      } else if (raw_.empty()) {
        if (doc_[i] != '<') {
          text(doc_[i]);
          ++i;
        } else if (!markup(i)) {
          break;  // a construct with no end: the rest of the document is in it
        }
      } else if (endsraw(i)) {
        raw_.clear();
        if (capturetitle_) titledone_ = true;
        capturetitle_ = false;
      } else {
        if (capturetitle_ && f_.title.size() < 65536) f_.title += doc_[i];
        ++i;
      }
    }
    closeparagraph();
    closeheading();
    if (main_.open) f_.main.end = f_.text.size();
    if (article_.open) f_.article.end = f_.text.size();
    size_t length = 0;
    f_.bom = byteordermark(doc_.substr(0, 3), &length);
    f_.utf8 = wellformed(doc_);
    return f_;
  }

 private:
  struct Attributes {
    std::string id, role, name, property, content, httpequiv, charset;
  };
  struct Region {
    bool open = false;
    std::string name;  // as regionname() gives it
    int nesting = 0;
  };

  char at(size_t i) const { return i < doc_.size() ? doc_[i] : '\0'; }

  // A comment ends at the first '>' with two '-' right before it, the two of "<!--" counting.
  size_t passcomment(size_t i) {
    for (; i < doc_.size(); ++i) {
      if (doc_[i] == '>' && dashes_ >= 2) {
        comment_ = false;
        return i + 1;
      }
      dashes_ = doc_[i] == '-' ? dashes_ + 1 : 0;
    }
    return i;
  }

  // Raw text ends at "</name" followed by white space, '/', '>' or the end of the document.
  bool endsraw(size_t i) const {
    if (doc_[i] != '<' || at(i + 1) != '/' || i + 2 + raw_.size() > doc_.size()) return false;
    if (lowered(doc_.substr(i + 2, raw_.size())) != raw_) return false;
    const size_t after = i + 2 + raw_.size();
    return after == doc_.size() || space(doc_[after]) || doc_[after] == '/' || doc_[after] == '>';
  }

  // Reads the markup at the '<' at i; false when it has no end.
  bool markup(size_t& i) {
    const size_t left = doc_.size() - i;
    const char c = at(i + 1);
    if (c == '!' && left >= 4 && doc_[i + 2] == '-' && doc_[i + 3] == '-') {
      comment_ = true;
      dashes_ = 2;
      i += 4;
      return true;
    }
    if (c == '!' || c == '?' || (c == '/' && left > 2 && !letter(doc_[i + 2]))) {
      const size_t gt = doc_.find('>', i);
      if (gt == std::string_view::npos) return false;
      i = gt + 1;
      return true;
    }
    if (!letter(c) && !(c == '/' && left > 2)) {
      text('<');
      ++i;
      return true;
    }
    return tag(i);
  }

  // Reads a tag, name and every attribute as a browser does; false when it has no '>'.
  bool tag(size_t& i) {
    size_t p = i + 1;
    const bool closing = doc_[p] == '/';
    if (closing) ++p;
    std::string name;
    for (; p < doc_.size() && !space(doc_[p]) && doc_[p] != '/' && doc_[p] != '>'; ++p) {
      name += lower(doc_[p]);
    }
    Attributes a;
    for (;;) {
      while (p < doc_.size() && (space(doc_[p]) || doc_[p] == '/')) ++p;
      if (p == doc_.size()) return false;
      if (doc_[p] == '>') break;
      const size_t from = p++;  // a first '=' belongs to the name
      while (p < doc_.size() && !space(doc_[p]) && doc_[p] != '/' && doc_[p] != '>' && doc_[p] != '=') ++p;
      const std::string attr = lowered(doc_.substr(from, p - from));
      while (p < doc_.size() && space(doc_[p])) ++p;
      std::string value;
      if (p < doc_.size() && doc_[p] == '=') {
        ++p;
        while (p < doc_.size() && space(doc_[p])) ++p;
        if (p == doc_.size()) return false;
        if (doc_[p] == '"' || doc_[p] == '\'') {
          const size_t q = doc_.find(doc_[p], p + 1);
          if (q == std::string_view::npos) return false;
          value = doc_.substr(p + 1, q - p - 1);
          p = q + 1;
        } else {
          const size_t v = p;
          while (p < doc_.size() && !space(doc_[p]) && doc_[p] != '>') ++p;
          value = doc_.substr(v, p - v);
        }
      }
      // A later attribute of a name replaces an earlier one.
      if (attr == "id") a.id = value;
      if (attr == "role") a.role = value;
      if (attr == "name") a.name = value;
      if (attr == "content") a.content = value;
      if (attr == "charset") a.charset = value;
      if (attr == "property") a.property = value;
      if (attr == "http-equiv") a.httpequiv = value;
    }
    const size_t lt = i;
    i = p + 1;
    if (closing) {
      endtag(name);
    } else {
      starttag(name, readsattributes(name, lt) ? a : Attributes{}, lt);
    }
    return true;
  }

  static bool among(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (name == n) return true;
    }
    return false;
  }
  static bool heading(const std::string& n) {
    return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
  }
  static bool rawtext(const std::string& n) {
    return among(n, {"script", "style", "title", "textarea", "xmp", "iframe", "noembed",
                     "noframes", "noscript"});
  }
  static bool hidden(const std::string& n) {
    return among(n, {"nav", "footer", "form", "svg", "template"});
  }
  static bool known(const std::string& n) {
    return among(n, {"a", "address", "article", "aside", "blockquote", "body", "br", "caption",
                     "center", "dd", "details", "dialog", "div", "dl", "dt", "fieldset",
                     "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5",
                     "h6", "head", "header", "hr", "iframe", "legend", "li", "main", "meta",
                     "nav", "noembed", "noframes", "noscript", "ol", "option", "p", "pre",
                     "script", "section", "style", "summary", "svg", "table", "tbody", "td",
                     "template", "textarea", "tfoot", "th", "thead", "title", "tr", "ul",
                     "xmp"});
  }
  // Known elements other than a, meta and title end a block of text.
  static bool breaksblock(const std::string& n) {
    return known(n) && n != "a" && n != "meta" && n != "title";
  }
  static bool headelement(const std::string& n) {
    return !known(n) || among(n, {"meta", "title", "style", "script", "noscript", "template"});
  }
  // A span's or a link's attributes count only when its id is written first, as ` id=` right
  // after the name; a link's also inside a heading.
  bool readsattributes(const std::string& n, size_t lt) const {
    const bool idfirst = doc_.substr(lt + 1 + n.size()).starts_with(" id=");
    return among(n, {"meta", "h1", "h2", "h3", "h4", "h5", "h6", "dt", "div", "section",
                     "article"}) ||
           (n == "a" && (inheading_ || idfirst)) || (n == "span" && idfirst);
  }
  // Measured elements nest by the first eight bytes of their names, as the scanner packs them
  // into a word: NUL bytes at the end of a name add nothing, and longer names all count as one.
  static std::string regionname(const std::string& n) {
    if (n.size() > 8) return "";
    return n.substr(0, n.find_last_not_of('\0') + 1);
  }

  bool collecting() const { return hidden_.empty() && !inhead_; }
  bool onlyspacesince(size_t at) const {
    return f_.text.find_first_not_of(" \t\n\r\f", at) == std::string::npos;
  }

  void text(char c) {
    if (inhead_) {
      if (space(c)) return;
      inhead_ = false;  // text cannot stand in a head: the body has begun
    }
    if (hidden_.empty()) f_.text += c;
  }

  // A block boundary: also the end of what may name the next heading.
  void boundary() {
    containerblock_ = true;
    hasempty_ = false;
    if (collecting() && !f_.text.empty() && f_.text.back() != ' ') f_.text += ' ';
  }
  void closeparagraph() {
    if (!inparagraph_) return;
    inparagraph_ = false;
    f_.paragraphs.push_back({paragraphstart_, f_.text.size()});
  }
  void closeheading() {
    if (!inheading_) return;
    inheading_ = false;
    f_.headings.back().text.end = f_.text.size();
  }

  static void first(std::string& field, const std::string& value) {
    if (field.empty()) field = value;
  }

  void metatag(const Attributes& a, size_t lt) {
    const std::string key = lowered(!a.name.empty() ? a.name : a.property);
    if (!a.content.empty()) {
      if (key == "description") first(f_.description, a.content);
      if (key == "og:description") first(f_.ogdescription, a.content);
      if (key == "twitter:description") first(f_.twitterdescription, a.content);
      if (key == "og:title") first(f_.ogtitle, a.content);
      if (!a.property.empty() && !a.name.empty()) {
        if (lowered(a.property) == "og:description") first(f_.ogdescription, a.content);
        if (lowered(a.property) == "og:title") first(f_.ogtitle, a.content);
      }
    }
    if (lowered(a.httpequiv) == "refresh" && !f_.hasrefresh) {
      f_.hasrefresh = true;
      f_.refresh = a.content;
    }
    if (lt < 1024 && f_.charset.empty()) {
      if (!a.charset.empty()) {
        f_.charset = a.charset;
      } else if (lowered(a.httpequiv) == "content-type") {
        f_.charset = std::string(contenttypecharset(a.content));
      }
    }
  }

  void starttag(const std::string& n, const Attributes& a, size_t lt) {
    if (n == "meta") return metatag(a, lt);
    if (n == "head") {
      inhead_ = true;
      return;
    }
    if (n == "body") {
      inhead_ = false;
      return;
    }
    if (inhead_ && !headelement(n)) inhead_ = false;
    if (rawtext(n)) {
      raw_ = n;
      capturetitle_ = n == "title" && !titledone_ && hidden_.empty();
      return;
    }
    if (hidden(n)) {
      closeparagraph();
      boundary();
      if (n != "svg") hascontainer_ = false;  // no wrapper's heading past navigation
      hidden_.push_back(n);
      return;
    }
    if (!collecting()) return;
    const std::string r = regionname(n);
    for (Region* region : {&main_, &article_}) {
      if (region->open && region->name == r) ++region->nesting;
    }
    // A heading without an id takes that of the section, div or article it is the first
    // heading of, with no text or no block boundary between; else that of a run of empty
    // elements right before it (their first, no block boundary between).
    // It goes by the run's first id too.
    std::string given, also;
    if (heading(n)) {
      given = a.id;
      if (given.empty() && hascontainer_ && (!containerblock_ || onlyspacesince(containerat_))) {
        given = containerid_;
      }
      if (hasempty_ && onlyspacesince(emptyat_)) also = emptyid_;
      if (given.empty()) std::swap(given, also);
      if (given == also) also.clear();
    }
    if (breaksblock(n)) {
      boundary();
      if (n != "a") closeparagraph();
    }
    if (!f_.hasmain && (n == "main" || lowered(a.role) == "main")) {
      open(main_, f_.main, f_.hasmain, r);
    } else if (!f_.hasarticle && n == "article") {
      open(article_, f_.article, f_.hasarticle, r);
    }
    if (heading(n) || n == "dt" || n == "dd") closeheading();
    if (heading(n) || (n == "dt" && !a.id.empty())) {
      HeadingSpan h;
      h.level = heading(n) ? static_cast<uint8_t>(n[1] - '0') : 0;
      h.text.begin = f_.text.size();
      h.id.begin = f_.ids.size();
      f_.ids += heading(n) ? given : a.id;
      h.id.end = f_.ids.size();
      h.also.begin = f_.ids.size();
      f_.ids += also;
      h.also.end = f_.ids.size();
      f_.headings.push_back(h);
      inheading_ = true;
      hascontainer_ = false;
    } else if (n == "a" && inheading_ && f_.headings.back().id.size() == 0 &&
               (!a.id.empty() || !a.name.empty())) {
      f_.ids += !a.id.empty() ? a.id : a.name;
      f_.headings.back().id.end = f_.ids.size();
    } else if (!a.id.empty() && (n == "section" || n == "div" || n == "article")) {
      containerid_ = a.id;
      containerat_ = f_.text.size();
      hascontainer_ = true;
      containerblock_ = false;
    } else if (!a.id.empty() && !inheading_ && (n == "span" || n == "a")) {
      if (!hasempty_ || !onlyspacesince(emptyat_)) {
        emptyid_ = a.id;
        emptyat_ = f_.text.size();
        hasempty_ = true;
      }
    }
    if (n == "p") {
      inparagraph_ = true;
      paragraphstart_ = f_.text.size();
    }
  }

  void endtag(const std::string& n) {
    if (n == "head") {
      inhead_ = false;
      return;
    }
    if (rawtext(n)) return;
    if (hidden(n)) {
      // The innermost open element of the kind ends; others inside it end with it. Only the
      // outermost 64 are told apart, as the scanner keeps no more.
      for (size_t k = std::min<size_t>(hidden_.size(), 64); k-- > 0;) {
        if (hidden_[k] == n) {
          hidden_.resize(k);
          break;
        }
      }
      return;
    }
    if (!collecting()) return;
    if (breaksblock(n) && n != "a") closeparagraph();
    if (heading(n) || n == "dt" || n == "dl") closeheading();
    if (breaksblock(n)) boundary();
    const std::string r = regionname(n);
    for (auto [region, span] : {std::pair{&main_, &f_.main}, std::pair{&article_, &f_.article}}) {
      if (region->open && region->name == r && --region->nesting == 0) {
        region->open = false;
        span->end = f_.text.size();
      }
    }
  }

  void open(Region& r, TextSpan& span, bool& flag, const std::string& name) {
    flag = true;
    r = Region{true, name, 1};
    span.begin = span.end = f_.text.size();
  }

  std::string_view doc_;
  BodyFacts f_;
  bool comment_ = false;
  int dashes_ = 0;
  std::string raw_;  // in raw text: the element's name
  bool capturetitle_ = false;
  bool titledone_ = false;
  bool inhead_ = false;
  std::vector<std::string> hidden_;
  Region main_, article_;
  bool inparagraph_ = false;
  size_t paragraphstart_ = 0;
  bool inheading_ = false;
  std::string containerid_;
  size_t containerat_ = 0;
  bool hascontainer_ = false;
  bool containerblock_ = false;
  std::string emptyid_;
  size_t emptyat_ = 0;
  bool hasempty_ = false;
};

// What the body scanner must find in doc. A UTF-16 document is its UTF-8 form after the mark.
inline BodyFacts expected(std::string_view doc) {
  size_t length = 0;
  const Encoding::Kind mark = byteordermark(doc.substr(0, 2), &length);
  if (mark != Encoding::kUtf16le && mark != Encoding::kUtf16be) return Model(doc).run();
  Encoding encoding;
  encoding.kind = mark;
  std::string decoded;
  appenddecoded(decoded, doc.substr(2), encoding);
  BodyFacts facts = Model(decoded).run();
  facts.bom = mark;
  facts.utf8 = true;
  return facts;
}

// Everything in facts, as one text that shows where two results differ.
inline std::string show(const BodyFacts& f) {
  std::string out;
  auto spanof = [&](TextSpan t) { out += std::to_string(t.begin) + '-' + std::to_string(t.end) + ' '; };
  out += f.text + '\n' + std::to_string(f.hasmain) + std::to_string(f.hasarticle) + ' ';
  spanof(f.main);
  spanof(f.article);
  for (const HeadingSpan& h : f.headings) {
    out += std::to_string(int{h.level}) + ':';
    spanof(h.text);
    spanof(h.id);
    spanof(h.also);
  }
  out += '\n';
  for (const TextSpan& p : f.paragraphs) spanof(p);
  out += '\n' + f.ids + '\n' + f.title + '\n' + f.description + '\n' + f.ogdescription + '\n' +
         f.twitterdescription + '\n' + f.ogtitle + '\n' + std::to_string(f.hasrefresh) +
         f.refresh + '\n' + f.charset + '\n' + std::to_string(int{f.bom}) +
         std::to_string(f.utf8);
  return out;
}

}  // namespace brindlemap::bodyscanmodel
