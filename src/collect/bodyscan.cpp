// The body scanner: a tokenizer of HTML reduced to what the visible text needs. Tags are read
// with their attributes the way a browser reads them (quoted values may hold '>'); comments
// and the raw text of script, style and the like are passed over to their end; text between
// tags is copied as it stands, and everything else (decoding, folding white space) waits until
// the caller knows which parts it wants.
//
// A piece of input rarely ends on a tag's edge. The tag (or the few bytes of a construct still
// undecided) is kept in a pending buffer and completed from the next piece: a tag's end is
// found there by a resumable search, so a tag that spans many pieces costs no more than one.
#include "collect/bodyscan.h"

#include "collect/tagsearch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace brindlemap {

using tagsearch::find;
using tagsearch::space;
using tagsearch::TagScan;
using tagsearch::tagend;

namespace {

enum class Tag : uint8_t {
  kOther, kA, kArticle, kBody, kDd, kDiv, kDl, kDt, kFooter, kForm, kH1, kH2, kH3, kH4, kH5,
  kH6, kHead, kIframe, kMain, kMeta, kNav, kNoembed, kNoframes, kNoscript, kP, kScript,
  kSection, kStyle, kSvg, kTemplate, kTextarea, kTitle, kXmp, kBlock,
};

struct TagName {
  std::string_view name;
  Tag tag;
};

// Every element the scanner tells apart; kBlock ones only end a block of text.
constexpr TagName kTags[] = {
    {"a", Tag::kA},           {"address", Tag::kBlock},   {"article", Tag::kArticle},
    {"aside", Tag::kBlock},   {"blockquote", Tag::kBlock}, {"body", Tag::kBody},
    {"br", Tag::kBlock},      {"caption", Tag::kBlock},   {"center", Tag::kBlock},
    {"dd", Tag::kDd},         {"details", Tag::kBlock},   {"dialog", Tag::kBlock},
    {"div", Tag::kDiv},       {"dl", Tag::kDl},           {"dt", Tag::kDt},
    {"fieldset", Tag::kBlock}, {"figcaption", Tag::kBlock}, {"figure", Tag::kBlock},
    {"footer", Tag::kFooter}, {"form", Tag::kForm},       {"h1", Tag::kH1},
    {"h2", Tag::kH2},         {"h3", Tag::kH3},           {"h4", Tag::kH4},
    {"h5", Tag::kH5},         {"h6", Tag::kH6},           {"head", Tag::kHead},
    {"header", Tag::kBlock},  {"hr", Tag::kBlock},        {"iframe", Tag::kIframe},
    {"legend", Tag::kBlock},  {"li", Tag::kBlock},        {"main", Tag::kMain},
    {"meta", Tag::kMeta},     {"nav", Tag::kNav},         {"noembed", Tag::kNoembed},
    {"noframes", Tag::kNoframes}, {"noscript", Tag::kNoscript}, {"ol", Tag::kBlock},
    {"option", Tag::kBlock},  {"p", Tag::kP},             {"pre", Tag::kBlock},
    {"script", Tag::kScript}, {"section", Tag::kSection}, {"style", Tag::kStyle},
    {"summary", Tag::kBlock}, {"svg", Tag::kSvg},         {"table", Tag::kBlock},
    {"tbody", Tag::kBlock},   {"td", Tag::kBlock},        {"template", Tag::kTemplate},
    {"textarea", Tag::kTextarea}, {"tfoot", Tag::kBlock}, {"th", Tag::kBlock},
    {"thead", Tag::kBlock},   {"title", Tag::kTitle},     {"tr", Tag::kBlock},
    {"ul", Tag::kBlock},      {"xmp", Tag::kXmp},
};

constexpr size_t kLongestName = 10;

// A pending tag past this many bytes keeps only its name; a title, only this many bytes.
constexpr size_t kPendingLimit = 65536;

// A lower-case name of at most eight bytes packed into a number (0 for a longer one), so
// that names compare and look up as one word.
constexpr uint64_t packed(std::string_view lowered) {
  if (lowered.size() > 8) return 0;
  uint64_t key = 0;
  for (size_t i = 0; i < lowered.size(); ++i) key |= uint64_t{static_cast<unsigned char>(lowered[i])} << (8 * i);
  return key;
}

// The names of kTags by their packed form, each in a slot of its own: a name is looked up
// with one multiplication and one comparison. The multiplier was chosen to give every name
// its own slot; the build checks that it does.
struct TagTable {
  static constexpr size_t kSize = 128;
  uint64_t keys[kSize] = {};
  uint8_t lengths[kSize] = {};  // a NUL byte in a name adds nothing to its packed form
  Tag tags[kSize] = {};
  bool distinct = true;
  static constexpr size_t slot(uint64_t key) {
    return static_cast<size_t>((key * 0x13F896C4B909A951ULL) >> 57);
  }
  // The element named by the n-byte name whose packed form is key.
  constexpr Tag find(uint64_t key, size_t n) const {
    const size_t i = slot(key);
    return keys[i] == key && lengths[i] == n ? tags[i] : Tag::kOther;
  }
  constexpr TagTable() {
    for (const TagName& t : kTags) {
      const uint64_t key = packed(t.name);
      if (key == 0) continue;
      const size_t i = slot(key);
      if (keys[i] != 0) distinct = false;
      keys[i] = key;
      lengths[i] = static_cast<uint8_t>(t.name.size());
      tags[i] = t.tag;
    }
  }
};

constexpr TagTable kTagTable;
static_assert(kTagTable.distinct, "two element names share a slot: choose another multiplier");

inline Tag tagnamed(std::string_view lowered, uint64_t key) {
  if (key != 0) {
    return kTagTable.find(key, lowered.size());
  }
  if (lowered == "blockquote" || lowered == "figcaption") return Tag::kBlock;
  return Tag::kOther;
}

bool heading(Tag t) { return t >= Tag::kH1 && t <= Tag::kH6; }

// Elements whose content is raw text, up to their end tag.
bool rawtext(Tag t) {
  switch (t) {
    case Tag::kScript: case Tag::kStyle: case Tag::kTitle: case Tag::kTextarea:
    case Tag::kXmp: case Tag::kIframe: case Tag::kNoembed: case Tag::kNoframes:
    case Tag::kNoscript:
      return true;
    default:
      return false;
  }
}

// Elements whose text a reader of the page is not after: navigation, forms, drawings.
bool hidden(Tag t) {
  switch (t) {
    case Tag::kNav: case Tag::kFooter: case Tag::kForm: case Tag::kSvg: case Tag::kTemplate:
      return true;
    default:
      return false;
  }
}

// Elements that may stand in a head without ending it.
bool headelement(Tag t) {
  return t == Tag::kMeta || t == Tag::kTitle || t == Tag::kStyle || t == Tag::kScript ||
         t == Tag::kNoscript || t == Tag::kTemplate || t == Tag::kOther;
}

bool breaksblock(Tag t) {
  return t != Tag::kA && t != Tag::kOther && t != Tag::kMeta && t != Tag::kTitle;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool equalsfolded(std::string_view a, std::string_view lowered) {
  if (a.size() != lowered.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lowered[i]) return false;
  }
  return true;
}

bool allspace(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (!space(*p)) return false;
  }
  return true;
}

// The attributes of one tag that the scanner reads.
struct Attributes {
  std::string_view id, role, name, property, content, httpequiv, charset;
};

}  // namespace

struct BodyScanner::State {
  BodyFacts facts;
  // Input
  size_t offset = 0;        // bytes fed before the current piece
  std::string pending;      // an unfinished construct, from its '<'
  size_t pendingat = 0;     // its offset in the document
  // What it needs: a few more bytes to decide, the '>' of a tag (tagend's search), or a '>'.
  enum class Pending : uint8_t { kShort, kTag, kBogus } pendingkind = Pending::kShort;
  TagScan tagscan = TagScan::kTagName;
  char bom[3] = {};
  size_t bomseen = 0;
  // A UTF-16 document (its first two bytes a byte-order mark) is read as its UTF-8 form: its
  // bytes after the mark are decoded piece by piece, a unit or pair cut by a piece's end
  // carried to the next. Until the first two bytes are in, it is not decided.
  bool decided = false;
  Encoding::Kind utf16 = Encoding::kUnknown;  // kUtf16le or kUtf16be once decided so
  std::string wide;     // the carried bytes and a piece, to decode
  std::string decoded;  // their UTF-8 form
  Utf8Check utf8;
  // Where the tokenizer is
  enum class Mode : uint8_t { kText, kComment, kRaw } mode = Mode::kText;
  int dashes = 0;          // in a comment: the '-' just before the current byte
  Tag raw = Tag::kOther;   // in raw text: the element
  char rawname[kLongestName + 1] = {};
  size_t rawlength = 0;
  bool capturetitle = false;
  bool titledone = false;
  // What the text belongs to
  bool inhead = false;
  int hiddendepth = 0;
  Tag hiddenstack[64] = {};
  bool full = false;  // kTextLimit reached
  // facts.text is the buffer of the text while it is read: its first textlength bytes are the
  // text, the rest room for more (cut to the text at finish()).
  size_t textlength = 0;
  // Open elements that are being measured
  struct Region {
    bool open = false;
    uint64_t name = 0;  // packed; names longer than eight bytes all count as one
    int nesting = 0;
  } main, article;
  bool inparagraph = false;
  size_t paragraphstart = 0;
  bool inheading = false;
  std::string containerid;  // the id of a section or div that may give the next heading its id
  size_t containerat = 0;
  bool hascontainer = false;

  bool collecting() const { return hiddendepth == 0 && !inhead; }

  void reset();
  void text(const char* p, const char* end) {
    if (p == end) return;
    // Raw text is kept only as the title, and only so long.
    if (mode == Mode::kRaw && (!capturetitle || facts.title.size() >= kPendingLimit)) return;
    if (mode == Mode::kText && !inhead && hiddendepth == 0 && !full &&
        static_cast<size_t>(end - p) <= facts.text.size() - textlength &&
        textlength + static_cast<size_t>(end - p) <= BodyScanner::kTextLimit) {
      std::memcpy(facts.text.data() + textlength, p, static_cast<size_t>(end - p));
      textlength += static_cast<size_t>(end - p);
      return;
    }
    slowtext(p, end);
  }
  // As text(), where at least tagsearch::kSpan bytes can be read from p and end - p is at
  // most that: the copy is one of a fixed size.
  void windowtext(const char* p, const char* end) {
    const size_t n = static_cast<size_t>(end - p);
    if (!inhead && hiddendepth == 0 && !full && facts.text.size() - textlength >= tagsearch::kSpan &&
        textlength + n <= BodyScanner::kTextLimit) {
      char* to = facts.text.data() + textlength;
      // Most runs of text between tags are short: one block, else the whole span.
      if (n <= tagsearch::kWidth) {
        std::memcpy(to, p, tagsearch::kWidth);
      } else {
        std::memcpy(to, p, tagsearch::kSpan);
      }
      textlength += n;
      return;
    }
    text(p, end);
  }
  void slowtext(const char* p, const char* end);
  void appendtext(const char* p, size_t n);
  void boundary();
  void starttag(Tag tag, std::string_view name, uint64_t key, const Attributes& a, size_t at);
  void endtag(Tag tag, uint64_t key);
  bool wantsattributes(Tag tag) const;
  void closeparagraph();
  void closeheading();
  void metatag(const Attributes& a, size_t at);
  void openregion(Region& r, TextSpan& span, bool& flag, uint64_t name);
  void regionstart(Region& r, uint64_t name);
  void regionend(Region& r, TextSpan& span, uint64_t name);
};

namespace {
using State = BodyScanner::State;
}  // namespace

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
  inparagraph = inheading = hascontainer = false;
}

void State::appendtext(const char* p, size_t n) {
  if (facts.text.size() - textlength < n) {
    facts.text.resize(std::max({textlength + n, 2 * facts.text.size(), size_t{4096}}));
  }
  std::memcpy(facts.text.data() + textlength, p, n);
  textlength += n;
}

inline void State::boundary() {
  if (!collecting() || textlength == 0 || facts.text[textlength - 1] == ' ') return;
  if (textlength < facts.text.size()) {
    facts.text[textlength++] = ' ';
  } else {
    appendtext(" ", 1);
  }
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

inline void State::closeparagraph() {
  if (!inparagraph) return;
  inparagraph = false;
  facts.paragraphs.push_back({paragraphstart, textlength});
}

void State::closeheading() {
  if (!inheading) return;
  inheading = false;
  facts.headings.back().text.end = textlength;
}

inline void State::regionstart(Region& r, uint64_t name) {
  if (r.open && name == r.name) ++r.nesting;
}

inline void State::regionend(Region& r, TextSpan& span, uint64_t name) {
  if (!r.open || name != r.name) return;
  if (--r.nesting > 0) return;
  r.open = false;
  span.end = textlength;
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
    if (hiddendepth < static_cast<int>(std::size(hiddenstack))) hiddenstack[hiddendepth] = tag;
    ++hiddendepth;
    return;
  }
  if (!collecting()) return;
  regionstart(main, key);
  regionstart(article, key);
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
    if (!a.id.empty()) {
      facts.ids.append(a.id);
    } else if (hascontainer && allspace(facts.text.data() + containerat,
                                        facts.text.data() + textlength)) {
      facts.ids.append(containerid);
    }
    h.id.end = facts.ids.size();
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

// Whether a start tag's attributes matter: most tags' only need passing over.
bool State::wantsattributes(Tag tag) const {
  switch (tag) {
    case Tag::kMeta: case Tag::kH1: case Tag::kH2: case Tag::kH3: case Tag::kH4: case Tag::kH5:
    case Tag::kH6: case Tag::kDt: case Tag::kDiv: case Tag::kSection: case Tag::kArticle:
      return true;
    case Tag::kA:
      return inheading;
    default:
      return false;
  }
}

// The packed form of the n (at most 8) bytes of a name at p, lowered; 8 bytes can be read.
BRINDLEMAP_BLOCK_INLINE uint64_t namekey(const char* p, size_t n) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  // Bytes numbered from the low end, as the packed keys are.
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return tagsearch::lowerword(x) & (n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1);
}

// What a tag whose attributes nobody reads does, its name of n bytes packed in key. Elements
// the scanner does not know, and those that only end a block of text, are handled here as
// starttag() and endtag() would: they may nest in a measured element.
BRINDLEMAP_BLOCK_INLINE void plaintag(State& s, Tag kind, bool closing, uint64_t key, size_t n,
                                      size_t at) {
  if (kind == Tag::kOther || kind == Tag::kBlock) {
    if (kind == Tag::kBlock && !closing) s.inhead = false;
    if (!s.collecting()) return;
    if (closing) {
      if (kind == Tag::kBlock) {
        s.closeparagraph();
        s.boundary();
      }
      s.regionend(s.main, s.facts.main, key);
      s.regionend(s.article, s.facts.article, key);
    } else {
      s.regionstart(s.main, key);
      s.regionstart(s.article, key);
      if (kind == Tag::kBlock) {
        s.boundary();
        s.closeparagraph();
      }
    }
  } else if (closing) {
    s.endtag(kind, key);
  } else {
    char lowered[8];
    std::memcpy(lowered, &key, 8);
    static const Attributes kNone;
    s.starttag(kind, std::string_view(lowered, n), key, kNone, at);
  }
}

// Reads the tag whose '<' is at lt, up to end. Returns one past its '>', or null when the
// tag is not complete before end (only when more input may come; at the end of the input an
// unfinished tag is dropped and end returned).
BRINDLEMAP_BLOCK_INLINE const char* readtag(State& s, const char* lt, const char* end, bool more,
                                            size_t at) {
  const bool closing = lt[1] == '/';
  const char* p = lt + 1 + closing;
  if (end - p >= static_cast<ptrdiff_t>(tagsearch::kWidth)) {
    // Most tags are short: one block after the '<' holds the name's end and often the '>'.
    const tagsearch::Block b = tagsearch::load(p);
    const unsigned n = tagsearch::firstset(tagsearch::TagNameStop::block(b));
    if (n <= 8) {
      const uint64_t key = namekey(p, n);
      const Tag kind = kTagTable.find(key, n);
      if (closing || !s.wantsattributes(kind)) {
        const unsigned g = tagsearch::firstset(tagsearch::GtOrQuote::block(b));
        const char* gt = g < tagsearch::kWidth && p[g] == '>' ? p + g : tagsearch::tagendfrom(p + n, end);
        if (gt == nullptr) return more ? nullptr : end;
        plaintag(s, kind, closing, key, n, at);
        return gt + 1;
      }
    }
  }
  char lowered[kLongestName + 1];
  size_t n = 0;
  uint64_t key = 0;
  while (p < end) {
    const char c = *p;
    if (space(c) || c == '/' || c == '>') break;
    const char l = lower(c);
    if (n < 8) key |= uint64_t{static_cast<unsigned char>(l)} << (8 * n);
    if (n <= kLongestName) lowered[n] = l;
    ++n;
    ++p;
  }
  if (n > 8) key = 0;
  const std::string_view tagname(lowered, n <= kLongestName ? n : 0);
  const Tag kind = n <= kLongestName ? tagnamed(tagname, key) : Tag::kOther;
  if (closing || !s.wantsattributes(kind)) {
    const char* gt = p < end && *p == '>' ? p : tagsearch::tagendfrom(p, end);
    if (gt == nullptr) return more ? nullptr : end;
    if (closing) {
      s.endtag(kind, key);
    } else {
      static const Attributes kNone;
      s.starttag(kind, tagname, key, kNone, at);
    }
    return gt + 1;
  }
  Attributes a;
  for (;;) {
    while (p < end && (space(*p) || *p == '/')) ++p;
    if (p == end) return more ? nullptr : end;
    if (*p == '>') break;
    const char* attr = p;
    // A first '=' belongs to the name.
    p = find<tagsearch::NameStop>(p + 1, end);
    const std::string_view attrname(attr, static_cast<size_t>(p - attr));
    while (p < end && space(*p)) ++p;
    std::string_view value;
    if (p < end && *p == '=') {
      ++p;
      while (p < end && space(*p)) ++p;
      if (p == end) return more ? nullptr : end;
      if (*p == '"' || *p == '\'') {
        const char* q = *p == '"' ? find<tagsearch::Byte<'"'>>(p + 1, end)
                                  : find<tagsearch::Byte<'\''>>(p + 1, end);
        if (q == end) return more ? nullptr : end;
        value = std::string_view(p + 1, static_cast<size_t>(q - p - 1));
        p = q + 1;
      } else {
        const char* v = p;
        p = find<tagsearch::ValueStop>(p, end);
        value = std::string_view(v, static_cast<size_t>(p - v));
      }
    }
    switch (attrname.size()) {
      case 2:
        if (equalsfolded(attrname, "id")) a.id = value;
        break;
      case 4:
        if (equalsfolded(attrname, "role")) a.role = value;
        if (equalsfolded(attrname, "name")) a.name = value;
        break;
      case 7:
        if (equalsfolded(attrname, "content")) a.content = value;
        if (equalsfolded(attrname, "charset")) a.charset = value;
        break;
      case 8:
        if (equalsfolded(attrname, "property")) a.property = value;
        break;
      case 10:
        if (equalsfolded(attrname, "http-equiv")) a.httpequiv = value;
        break;
    }
  }
  // p is at the '>'.
  s.starttag(kind, tagname, key, a, at);
  return p + 1;
}

// The first '<' of [p, end) that a '/' follows, a '<' that ends [p, end), or end: in raw
// text nothing else can begin an end tag.
BRINDLEMAP_BLOCK_INLINE const char* findendtag(const char* p, const char* end) {
  using tagsearch::kWidth;
  for (; end - p > static_cast<ptrdiff_t>(kWidth); p += kWidth) {
    const unsigned i =
        tagsearch::firstset((tagsearch::load(p) == '<') & (tagsearch::load(p + 1) == '/'));
    if (i != kWidth) return p + i;
  }
  for (; p < end; ++p) {
    if (*p == '<' && (p + 1 == end || p[1] == '/')) return p;
  }
  return end;
}

// Passes over a comment from p, where the dashes the last piece ended with are s.dashes:
// returns one past the "-->" that ends it (the mode back to text), or end.
BRINDLEMAP_BLOCK_INLINE const char* comment(State& s, const char* p, const char* end) {
  for (;;) {
    const char* gt = find<tagsearch::Gt>(p, end);
    // The dashes just before gt (or before end), counting those carried from before p.
    size_t k = 0;
    while (k < 2 && gt - k > p && gt[-1 - static_cast<ptrdiff_t>(k)] == '-') ++k;
    const int dashes = gt - k == p ? s.dashes + static_cast<int>(k) : static_cast<int>(k);
    if (gt == end) {
      s.dashes = dashes;
      return end;
    }
    if (dashes >= 2) {
      s.mode = State::Mode::kText;
      return gt + 1;
    }
    s.dashes = 0;
    p = gt + 1;
  }
}

// Reads the markup whose '<' is at lt in text mode (with at least four bytes from lt, or none
// to come): a tag, the start of a comment, a bogus comment, or a '<' that is a character.
// Returns where reading goes on, or null when the bytes left cannot decide and more may come.
BRINDLEMAP_BLOCK_INLINE const char* markup(State& s, const char* lt, const char* end, bool more,
                                           size_t at) {
  const size_t left = static_cast<size_t>(end - lt);
  const char c = left > 1 ? lt[1] : '\0';
  if (letter(c) || (c == '/' && left > 2 && letter(lt[2]))) return readtag(s, lt, end, more, at);
  if (c == '!' && left >= 4 && lt[2] == '-' && lt[3] == '-') {
    // The opening dashes count, so "<!-->" and "<!--->" end at once as in a browser.
    s.mode = State::Mode::kComment;
    s.dashes = 2;
    return lt + 4;
  }
  if (c == '!' || c == '?' || (c == '/' && left > 2)) {
    // A doctype, a processing instruction or a bogus comment: up to the next '>'.
    const char* gt = find<tagsearch::Gt>(lt, end);
    if (gt == end) return more ? nullptr : end;
    return gt + 1;
  }
  // A '<' that begins nothing is a character, and so are the ones right after it.
  const char* q = lt + 1;
  while (end - q > static_cast<ptrdiff_t>(tagsearch::kWidth) &&
         tagsearch::firstset(tagsearch::load(q) != '<') == tagsearch::kWidth &&
         q[tagsearch::kWidth] == '<') {
    q += tagsearch::kWidth;
  }
  while (q + 1 < end && *q == '<' && !letter(q[1]) && q[1] != '/' && q[1] != '!' &&
         q[1] != '?') {
    ++q;
  }
  s.text(lt, q);
  return q;
}

// Reads text and markup from p in text mode while it lies in the kSpan bytes from p. The
// window's marks are found first, so that for a plain tag (one whose attributes nobody reads
// and whose '>' lies in the window with no quote before it) finding its end and the next '<'
// waits on no load; other markup is read as markup() reads it. Returns where it stopped: past
// the window, where the mode left text, or (*incomplete set) at a '<' whose construct needs
// more input. At least 2 * kSpan bytes must follow p.
BRINDLEMAP_BLOCK_INLINE const char* window(State& s, const char* p, const char* end, bool more,
                                           size_t at, bool* incomplete) {
  using tagsearch::kSpan;
  const char* const base = p;
  const tagsearch::Marks m = tagsearch::marks(base);
  uint64_t lts = m.lt;
  if (lts == 0) {
    // A long run of text: to its end at once.
    const char* lt = find<tagsearch::Lt>(base + kSpan, end);
    s.text(p, lt);
    return lt;
  }
  for (;;) {
    if (lts == 0) {
      s.windowtext(p, base + kSpan);
      return base + kSpan;
    }
    const unsigned off = static_cast<unsigned>(std::countr_zero(lts));
    const char* const lt = base + off;
    s.windowtext(p, lt);
    const bool closing = lt[1] == '/';
    const char* const name = lt + 1 + closing;
    const char* gt = nullptr;
    if (letter(*name)) {
      const unsigned n = tagsearch::firstset(tagsearch::TagNameStop::block(tagsearch::load(name)));
      if (n <= 8) {
        const uint64_t key = namekey(name, n);
        const Tag kind = kTagTable.find(key, n);
        // The first '>' after the '<' ends the tag unless a quote comes first.
        const uint64_t after = off == 63 ? 0 : ~uint64_t{0} << (off + 1);
        const uint64_t gts = m.gt & after;
        if ((closing || !s.wantsattributes(kind)) && gts != 0 &&
            (m.quote & after & ((gts & -gts) - 1)) == 0) {
          gt = base + std::countr_zero(gts);
          plaintag(s, kind, closing, key, n, at + off);
          p = gt + 1;
        }
      }
    }
    if (gt == nullptr && lt[1] == '!' && lt[2] == '-' && lt[3] == '-') {
      // A comment that ends in the window: at a '>' with "--" right before it, the two of
      // "<!--" counting.
      for (uint64_t g = m.gt & (off + 4 >= 64 ? 0 : ~uint64_t{0} << (off + 4)); g != 0; g &= g - 1) {
        const char* candidate = base + std::countr_zero(g);
        if (candidate[-1] == '-' && candidate[-2] == '-') {
          gt = candidate;
          p = gt + 1;
          break;
        }
      }
    }
    if (gt == nullptr) {
      p = markup(s, lt, end, more, at + off);
      if (p == nullptr) {
        *incomplete = true;
        return lt;
      }
      if (s.mode == State::Mode::kComment) p = comment(s, p, end);
    }
    if (s.mode != State::Mode::kText || p >= base + kSpan) return p;
    lts = m.lt & (~uint64_t{0} << (p - base));
  }
}

// The tokenizer is most of a scan's work besides the head's: on x86-64 it is built for AVX2
// and for the baseline, as the head's keyword search is, and the loader picks one.
#if defined(__SANITIZE_THREAD__)
#define BRINDLEMAP_TOKENIZER_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRINDLEMAP_TOKENIZER_CLONES
#endif
#endif
#if !defined(BRINDLEMAP_TOKENIZER_CLONES) && defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define BRINDLEMAP_TOKENIZER_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef BRINDLEMAP_TOKENIZER_CLONES
#define BRINDLEMAP_TOKENIZER_CLONES
#endif

// Runs the tokenizer over [data, end). With more, a construct that the bytes left cannot
// decide stops the run: *stop is set to its '<' (else to end).
BRINDLEMAP_TOKENIZER_CLONES void run(State& s, const char* data, const char* end, bool more,
                                      size_t at, const char** stop) {
  using Mode = State::Mode;
  const char* p = data;
  *stop = end;
  while (p < end) {
    if (s.mode == Mode::kComment) {
      // "-->" ends it; the dashes may have come at the end of the last piece.
      p = comment(s, p, end);
      continue;
    }
    if (s.mode == Mode::kText && end - p >= static_cast<ptrdiff_t>(2 * tagsearch::kSpan)) {
      bool incomplete = false;
      p = window(s, p, end, more, at + static_cast<size_t>(p - data), &incomplete);
      if (incomplete) {
        *stop = p;
        return;
      }
      continue;
    }
    const char* lt = s.mode == Mode::kRaw ? findendtag(p, end) : find<tagsearch::Lt>(p, end);
    s.text(p, lt);
    if (lt == end) return;
    p = lt;
    const size_t left = static_cast<size_t>(end - p);
    if (s.mode == Mode::kRaw) {
      // Raw text ends at "</name" followed by white space, '/' or '>'.
      const size_t need = s.rawlength + 3;
      if (left < need && more) {
        *stop = p;
        return;
      }
      bool ends = left >= s.rawlength + 2 && p[1] == '/';
      for (size_t k = 0; ends && k < s.rawlength; ++k) ends = lower(p[2 + k]) == s.rawname[k];
      if (ends && left >= need) {
        const char c = p[2 + s.rawlength];
        ends = space(c) || c == '/' || c == '>';
      }
      if (!ends) {
        s.text(p, p + 1);
        ++p;
        continue;
      }
      const bool wastitle = s.capturetitle;
      s.capturetitle = false;
      if (wastitle) s.titledone = true;
      s.mode = Mode::kText;
      // Now an ordinary end tag.
      continue;
    }
    if (left < 4 && more) {
      *stop = p;
      return;
    }
    const char* next = markup(s, p, end, more, at + static_cast<size_t>(p - data));
    if (next == nullptr) {
      *stop = p;
      return;
    }
    p = next;
  }
}

// The bytes of a pending construct that hold its '<', its '/' and its name (a bogus comment:
// only its first two).
size_t namedpart(const std::string& b) {
  if (b.size() < 2 || b[1] == '!' || b[1] == '?') return std::min<size_t>(b.size(), 2);
  size_t i = b[1] == '/' ? 2 : 1;
  while (i < b.size() && i < 2 + kLongestName + 1 && !space(b[i]) && b[i] != '/' && b[i] != '>') ++i;
  return i;
}

// What kind of construct the pending bytes begin, and (for a tag) the search for its '>' over
// the bytes already there.
void classify(State& s) {
  const std::string& b = s.pending;
  if (s.mode == State::Mode::kRaw || b.size() < 4) {
    s.pendingkind = State::Pending::kShort;
  } else if (b[1] == '!' || b[1] == '?' || (b[1] == '/' && !letter(b[2]))) {
    s.pendingkind = State::Pending::kBogus;
  } else {
    s.pendingkind = State::Pending::kTag;
    s.tagscan = TagScan::kTagName;
    const char* from = b.data() + (b[1] == '/' ? 2 : 1);
    tagend(from, b.data() + b.size(), s.tagscan);
  }
}

BodyScanner::BodyScanner() : state_(new State) {}
BodyScanner::~BodyScanner() { delete state_; }

void BodyScanner::start() { state_->reset(); }

const BodyFacts& BodyScanner::facts() const { return state_->facts; }

void feedbytes(State& s, const char* data, size_t size);

// Decodes the carried bytes and the piece [data, data + size) of a UTF-16 document and reads
// their UTF-8 form; at the end (last), what is carried too.
void feedutf16(State& s, const char* data, size_t size, bool last) {
  s.wide.append(data, size);
  size_t usable = s.wide.size() & ~size_t{1};
  if (!last && usable >= 2) {
    // A high surrogate waits for the low one that may follow.
    const unsigned char high = static_cast<unsigned char>(
        s.wide[usable - 2 + (s.utf16 == Encoding::kUtf16le ? 1 : 0)]);
    if (high >= 0xD8 && high <= 0xDB) usable -= 2;
  }
  if (last) usable = s.wide.size();
  Encoding encoding;
  encoding.kind = s.utf16;
  s.decoded.clear();
  appenddecoded(s.decoded, std::string_view(s.wide).substr(0, usable), encoding);
  s.wide.erase(0, usable);
  feedbytes(s, s.decoded.data(), s.decoded.size());
}

void BodyScanner::feed(const char* data, size_t size) {
  State& s = *state_;
  if (!s.decided) {
    const size_t held = s.bomseen;
    for (size_t k = 0; k < size && s.bomseen < 3; ++k) s.bom[s.bomseen++] = data[k];
    // One byte that may begin a UTF-16 mark waits for the next.
    if (s.bomseen < 2 && (s.bom[0] == '\xFF' || s.bom[0] == '\xFE')) return;
    s.decided = true;
    size_t length = 0;
    const Encoding::Kind mark =
        byteordermark(std::string_view(s.bom, std::min<size_t>(s.bomseen, 2)), &length);
    if (mark == Encoding::kUtf16le || mark == Encoding::kUtf16be) {
      s.utf16 = mark;
      const size_t skip = 2 - held;  // the mark's bytes in this piece
      feedutf16(s, data + skip, size - skip, false);
      return;
    }
    if (held > 0) feedbytes(s, s.bom, held);
    feedbytes(s, data, size);
    return;
  }
  if (s.utf16 != Encoding::kUnknown) {
    feedutf16(s, data, size, false);
  } else {
    feedbytes(s, data, size);
  }
}

// Reads the next piece of the document's bytes (a UTF-16 document's: of its UTF-8 form).
void feedbytes(State& s, const char* data, size_t size) {
  s.utf8.add(data, size);
  const char* p = data;
  const char* const end = data + size;
  // First finish what the last piece left undecided.
  while (!s.pending.empty() && p < end) {
    size_t take = static_cast<size_t>(end - p);
    if (s.pendingkind == State::Pending::kShort) {
      take = std::min<size_t>(take, 32);
    } else {
      const char* gt = s.pendingkind == State::Pending::kTag
                           ? tagend(p, end, s.tagscan)
                           : static_cast<const char*>(std::memchr(p, '>', take));
      if (gt != nullptr) take = static_cast<size_t>(gt + 1 - p);
      if (s.pending.size() + take > kPendingLimit) {
        // A tag this long holds nothing the scanner reads but its name: the rest is passed
        // over instead of kept, and the tag ends with the name alone.
        s.pending.resize(namedpart(s.pending));
        if (gt == nullptr) {
          p = end;
          break;
        }
        p = gt;
        take = 1;
      }
    }
    const size_t before = s.pending.size();
    s.pending.append(p, take);
    p += take;
    if (p == end && s.pendingkind != State::Pending::kShort &&
        s.pending.back() != '>') {
      break;  // still no end: the next piece goes on looking
    }
    const char* stop;
    run(s, s.pending.data(), s.pending.data() + s.pending.size(), true, s.pendingat, &stop);
    const size_t used = static_cast<size_t>(stop - s.pending.data());
    if (used >= before) {
      // What is left came from this piece: read it from there.
      p -= s.pending.size() - used;
      s.pending.clear();
      break;
    }
    s.pending.erase(0, used);
    s.pendingat += used;
    classify(s);
  }
  if (p < end) {
    const size_t at = s.offset + static_cast<size_t>(p - data);
    const char* stop;
    run(s, p, end, true, at, &stop);
    if (stop < end) {
      s.pending.assign(stop, static_cast<size_t>(end - stop));
      s.pendingat = s.offset + static_cast<size_t>(stop - data);
      classify(s);
    }
  }
  s.offset += size;
}

void BodyScanner::finish() {
  State& s = *state_;
  if (!s.decided) {
    s.decided = true;
    feedbytes(s, s.bom, s.bomseen);
  } else if (s.utf16 != Encoding::kUnknown) {
    feedutf16(s, nullptr, 0, true);
  }
  if (!s.pending.empty()) {
    const char* stop;
    run(s, s.pending.data(), s.pending.data() + s.pending.size(), false, s.pendingat, &stop);
    s.pending.clear();
  }
  s.closeparagraph();
  s.closeheading();
  s.facts.text.resize(s.textlength);
  if (s.main.open) s.facts.main.end = s.textlength;
  if (s.article.open) s.facts.article.end = s.textlength;
  size_t length = 0;
  s.facts.bom = byteordermark(std::string_view(s.bom, s.bomseen), &length);
  // A UTF-16 document's texts are its UTF-8 form, well formed by their making.
  s.facts.utf8 = s.utf8.valid();
}

}  // namespace brindlemap
