// What each element does to the body's text: paragraphs, headings and their ids, the main
// and article regions, hidden elements, the head's end and its meta tags.
#include "collect/bodyscan_internal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace brindlemap {

void State::reset() {
  std::string keep = std::move(facts.text);
  std::vector<HeadingSpan> headings = std::move(facts.headings);
  headings.clear();
  std::vector<TextSpan> paragraphs = std::move(facts.paragraphs);
  paragraphs.clear();
  facts = BodyFacts{};
  // A huge document's buffer is not kept for the small ones that follow.
  // Its bytes, the last text's, are room for the next one: growing past them costs a fill of
  // the part added only.
  if (keep.capacity() <= (size_t{1} << 20)) facts.text = std::move(keep);
  textlength = 0;
  facts.headings = std::move(headings);
  facts.paragraphs = std::move(paragraphs);
  offset = 0;
  pending.clear();
  if (pending.capacity() > (size_t{1} << 20)) std::string().swap(pending);
  bomseen = 0;
  std::fill(std::begin(bom), std::end(bom), '\0');
  decided = false;
  utf16 = Encoding::kUnknown;
  wide.clear();
  utf8.reset();
  mode = Mode::kText;
  dashes = 0;
  capturetitle = titledone = false;
  inhead = false;
  hiddendepth = 0;
  full = false;
  main = Region{};
  article = Region{};
  inparagraph = inheading = hascontainer = hasempty = false;
}

void State::appendtext(const char* p, size_t n) {
  if (facts.text.size() - textlength < n) {
    facts.text.resize(std::max({textlength + n, 2 * facts.text.size(), size_t{4096}}));
  }
  std::memcpy(facts.text.data() + textlength, p, n);
  textlength += n;
}

void State::slowtext(const char* p, const char* end) {
  if (capturetitle) {
    // A title longer than a pending tag may be is no title anybody reads whole.
    const size_t n = std::min(static_cast<size_t>(end - p), kPendingLimit - std::min(kPendingLimit, facts.title.size()));
    facts.title.append(p, n);
    return;
  }
  if (mode == Mode::kRaw) return;
  if (inhead) {
    // White space stays in the head; other text cannot stand there: the body has begun.
    while (p < end && space(*p)) ++p;
    if (p == end) return;
    inhead = false;
  }
  if (hiddendepth > 0 || full) return;
  size_t n = static_cast<size_t>(end - p);
  if (textlength + n > BodyScanner::kTextLimit) {
    n = BodyScanner::kTextLimit - textlength;
    // Not inside a character: the text stays as well formed as the document.
    while (n > 0 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) --n;
    full = true;
  }
  appendtext(p, n);
}

void State::closeheading() {
  if (!inheading) return;
  inheading = false;
  facts.headings.back().text.end = textlength;
}

std::string_view State::givenid() const {
  // The wrapper's first heading may sit in blocks of its own (DocBook's title divs) or follow
  // inline text (rustdoc writes a method's "Source" link before its <h4>), not both.
  if (hascontainer && (!containerblock || allspace(facts.text.data() + containerat,
                                                   facts.text.data() + textlength))) {
    return containerid;
  }
  return {};
}

std::string_view State::emptybefore() const {
  if (hasempty && allspace(facts.text.data() + emptyat, facts.text.data() + textlength)) {
    return emptyid;
  }
  return {};
}

void State::openregion(Region& r, TextSpan& span, bool& flag, uint64_t name) {
  flag = true;
  r.open = true;
  r.nesting = 1;
  r.name = name;
  span.begin = span.end = textlength;
}

void State::metatag(const Attributes& a, size_t at) {
  auto first = [](std::string& field, std::string_view value) {
    if (field.empty()) field.assign(value);
  };
  std::string_view key = !a.name.empty() ? a.name : a.property;
  if (!a.content.empty()) {
    if (equalsfolded(key, "description")) first(facts.description, a.content);
    if (equalsfolded(key, "og:description")) first(facts.ogdescription, a.content);
    if (equalsfolded(key, "twitter:description")) first(facts.twitterdescription, a.content);
    if (equalsfolded(key, "og:title")) first(facts.ogtitle, a.content);
    // Open Graph and Twitter names turn up under either attribute.
    if (!a.property.empty() && !a.name.empty()) {
      if (equalsfolded(a.property, "og:description")) first(facts.ogdescription, a.content);
      if (equalsfolded(a.property, "og:title")) first(facts.ogtitle, a.content);
    }
  }
  if (equalsfolded(a.httpequiv, "refresh") && !facts.hasrefresh) {
    facts.hasrefresh = true;
    facts.refresh.assign(a.content);
  }
  if (at < 1024 && facts.charset.empty()) {
    if (!a.charset.empty()) {
      facts.charset.assign(a.charset);
    } else if (equalsfolded(a.httpequiv, "content-type")) {
      facts.charset.assign(contenttypecharset(a.content));
    }
  }
}

void State::starttag(Tag tag, std::string_view name, uint64_t key, const Attributes& a,
                     size_t at) {
  if (tag == Tag::kMeta) {
    metatag(a, at);
    return;
  }
  if (tag == Tag::kHead) {
    inhead = true;
    return;
  }
  if (tag == Tag::kBody) {
    inhead = false;
    return;
  }
  if (inhead && !headelement(tag)) inhead = false;
  if (rawtext(tag)) {
    mode = Mode::kRaw;
    raw = tag;
    std::memcpy(rawname, name.data(), name.size());
    rawlength = name.size();
    capturetitle = tag == Tag::kTitle && !titledone && hiddendepth == 0;
    return;
  }
  if (hidden(tag)) {
    closeparagraph();
    boundary();
    // A page's navigation between a wrapper and a heading: the wrapper is the page's layout.
    // (A drawing is an icon more often than not.)
    if (tag != Tag::kSvg) hascontainer = false;
    if (hiddendepth < static_cast<int>(std::size(hiddenstack))) hiddenstack[hiddendepth] = tag;
    ++hiddendepth;
    return;
  }
  if (!collecting()) return;
  regionstart(main, key);
  regionstart(article, key);
  // Taken before the heading's own boundary ends the claims. Sphinx writes a section's main
  // id on the section and its other names (the labels its authors link to) as empty spans
  // before the heading: the heading goes by the first of them too, or by it alone.
  std::string_view given, also;
  if (heading(tag)) {
    given = a.id.empty() ? givenid() : a.id;
    also = emptybefore();
    if (given.empty()) std::swap(given, also);
    if (given == also) also = {};
  }
  if (breaksblock(tag)) {
    boundary();
    if (tag != Tag::kA) closeparagraph();
  }
  if (!facts.hasmain && (tag == Tag::kMain || equalsfolded(a.role, "main"))) {
    openregion(main, facts.main, facts.hasmain, key);
  } else if (!facts.hasarticle && tag == Tag::kArticle) {
    openregion(article, facts.article, facts.hasarticle, key);
  }
  if (heading(tag) || tag == Tag::kDt || tag == Tag::kDd) {
    closeheading();
  }
  if (heading(tag) || (tag == Tag::kDt && !a.id.empty())) {
    HeadingSpan h;
    h.level = heading(tag) ? static_cast<uint8_t>(static_cast<int>(tag) - static_cast<int>(Tag::kH1) + 1) : 0;
    h.text.begin = textlength;
    h.id.begin = facts.ids.size();
    facts.ids.append(heading(tag) ? given : a.id);
    h.id.end = facts.ids.size();
    h.also.begin = facts.ids.size();
    facts.ids.append(also);
    h.also.end = facts.ids.size();
    facts.headings.push_back(h);
    inheading = true;
    hascontainer = false;
  } else if (tag == Tag::kA && inheading && facts.headings.back().id.size() == 0 &&
             (!a.id.empty() || !a.name.empty())) {
    // An anchor inside the heading names it (the heading is the last one, its id at the end).
    std::string_view id = !a.id.empty() ? a.id : a.name;
    facts.ids.append(id);
    facts.headings.back().id.end = facts.ids.size();
  } else if (!a.id.empty() && (tag == Tag::kSection || tag == Tag::kDiv || tag == Tag::kArticle)) {
    containerid.assign(a.id);
    containerat = textlength;
    hascontainer = true;
    containerblock = false;
  } else if (!a.id.empty() && !inheading && (tag == Tag::kOther || tag == Tag::kA)) {
    // A span or link read for its id (wantsattributes()): the first of a run of empty ones.
    if (!hasempty || !allspace(facts.text.data() + emptyat, facts.text.data() + textlength)) {
      emptyid.assign(a.id);
      emptyat = textlength;
      hasempty = true;
    }
  }
  if (tag == Tag::kP) {
    inparagraph = true;
    paragraphstart = textlength;
  }
}

void State::endtag(Tag tag, uint64_t key) {
  if (tag == Tag::kHead) {
    inhead = false;
    return;
  }
  if (rawtext(tag)) return;
  if (hidden(tag)) {
    // The innermost open element of the kind ends; others inside it end with it.
    for (int k = std::min<int>(hiddendepth, static_cast<int>(std::size(hiddenstack))); k-- > 0;) {
      if (hiddenstack[k] == tag) {
        hiddendepth = k;
        break;
      }
    }
    return;
  }
  if (!collecting()) return;
  if (breaksblock(tag) && tag != Tag::kA) closeparagraph();
  if (heading(tag) || tag == Tag::kDt || tag == Tag::kDl) closeheading();
  if (breaksblock(tag)) boundary();
  regionend(main, facts.main, key);
  regionend(article, facts.article, key);
}

}  // namespace brindlemap
