// The body scanner's state and its table of elements, shared by the tokenizer (bodyscan.cpp),
// its reading of pieces (bodyfeed.cpp) and the rules of what each element does to the text
// (bodyrules.cpp); private to the three.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "collect/bodyscan.h"
#include "collect/tagsearch.h"

namespace brindlemap {
namespace bodyscan {

using tagsearch::find;
using tagsearch::space;
using tagsearch::TagScan;
using tagsearch::tagend;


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

// What the tokenizer's loop asks of an element's tag before its rules: whether it touches
// nothing but the nesting of a measured element (the loop then handles it in place), and when
// its start tag's attributes are read (State::wantsattributes).
enum TagClass : unsigned {
  kStartInline = 1,           // its start tag is an unknown element's
  kEndInline = 2,             // its end tag is an unknown element's
  kReadsAttributes = 4,       // its start tag's attributes are read
  kAttributesInHeading = 8,   // they are read inside a heading
  kAttributesIdFirst = 16,    // they are read when an id comes first (see idfirst())
};

// The class of the element tag (span: named "span"). Spans and links are everywhere and seldom name
// anything: their attributes are read only when the id comes first, which is how
// documentation writes an empty target before a heading.
constexpr unsigned tagclass(Tag tag, bool span) {
  switch (tag) {
    case Tag::kOther:
      return kStartInline | kEndInline | (span ? kAttributesIdFirst : 0u);
    case Tag::kA:  // a link's start ends a head
      return kEndInline | kAttributesInHeading | kAttributesIdFirst;
    case Tag::kMeta: case Tag::kH1: case Tag::kH2: case Tag::kH3: case Tag::kH4: case Tag::kH5:
    case Tag::kH6: case Tag::kDt: case Tag::kDiv: case Tag::kSection: case Tag::kArticle:
      return kReadsAttributes;
    default:
      return 0;
  }
}

// The names of kTags and "span" (an unknown element with a class of its own) by their packed
// form, each in a slot of its own: a name is looked up with one multiplication and one
// comparison. The multiplier was chosen to give every name its own slot; the build checks
// that it does.
struct TagTable {
  static constexpr size_t kSize = 128;
  uint64_t keys[kSize] = {};
  uint8_t lengths[kSize] = {};  // a NUL byte in a name adds nothing to its packed form
  // Each slot's element and its class, as element | class << 8 (see entry()).
  uint16_t entries[kSize] = {};
  bool distinct = true;
  static constexpr uint16_t entry(Tag tag, std::string_view name) {
    return static_cast<uint16_t>(static_cast<unsigned>(tag) | tagclass(tag, name == "span") << 8);
  }
  static constexpr size_t slot(uint64_t key) {
    return static_cast<size_t>((key * 0x5F731878F84A804BULL) >> 57);
  }
  // The element named by the n-byte name whose packed form is key.
  constexpr Tag find(uint64_t key, size_t n) const {
    const size_t i = slot(key);
    return keys[i] == key && lengths[i] == n ? static_cast<Tag>(entries[i] & 0xFF) : Tag::kOther;
  }
  // The entry of the name whose packed form is key, for a name without a NUL byte (whose
  // length its key then tells).
  constexpr unsigned findentry(uint64_t key) const {
    const size_t i = slot(key);
    return keys[i] == key ? entries[i] : entry(Tag::kOther, "");
  }
  constexpr void add(std::string_view name, Tag tag) {
    const uint64_t key = packed(name);
    if (key == 0) return;
    const size_t i = slot(key);
    if (keys[i] != 0) distinct = false;
    keys[i] = key;
    lengths[i] = static_cast<uint8_t>(name.size());
    entries[i] = entry(tag, name);
  }
  constexpr TagTable() {
    for (const TagName& t : kTags) add(t.name, t.tag);
    add("span", Tag::kOther);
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

inline bool heading(Tag t) { return t >= Tag::kH1 && t <= Tag::kH6; }

// Elements whose content is raw text, up to their end tag.
inline bool rawtext(Tag t) {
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
inline bool hidden(Tag t) {
  switch (t) {
    case Tag::kNav: case Tag::kFooter: case Tag::kForm: case Tag::kSvg: case Tag::kTemplate:
      return true;
    default:
      return false;
  }
}

// Elements that may stand in a head without ending it.
inline bool headelement(Tag t) {
  return t == Tag::kMeta || t == Tag::kTitle || t == Tag::kStyle || t == Tag::kScript ||
         t == Tag::kNoscript || t == Tag::kTemplate || t == Tag::kOther;
}

inline bool breaksblock(Tag t) {
  return t != Tag::kA && t != Tag::kOther && t != Tag::kMeta && t != Tag::kTitle;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
inline bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool equalsfolded(std::string_view a, std::string_view lowered) {
  if (a.size() != lowered.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lowered[i]) return false;
  }
  return true;
}

inline bool allspace(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (!space(*p)) return false;
  }
  return true;
}

// The attributes of one tag that the scanner reads.
struct Attributes {
  std::string_view id, role, name, property, content, httpequiv, charset;
};


}  // namespace bodyscan

using namespace bodyscan;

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
    // Packed; names longer than eight bytes all count as one. 0 once the element has ended:
    // a tag named in the window's loop, whose key is never 0, is then compared with it alone.
    uint64_t name = 0;
    int nesting = 0;
  } main, article;
  bool inparagraph = false;
  size_t paragraphstart = 0;
  bool inheading = false;
  // Ids that a heading without one of its own takes from just before it: that of the section
  // or div it is the first heading of, with no text or only inline content between; else
  // that of a run of empty elements (`<span id="x"></span><h3>`, its first), which a block
  // boundary ends. Navigation, a form and the like end both.
  std::string containerid;
  size_t containerat = 0;  // where the text stood at the wrapper's start
  bool hascontainer = false;
  bool containerblock = false;  // a block boundary since the wrapper's start
  std::string emptyid;
  size_t emptyat = 0;  // where the text stood at the run's first element
  bool hasempty = false;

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
  void slowtext(const char* p, const char* end);
  void appendtext(const char* p, size_t n);
  void boundary();
  void starttag(Tag tag, std::string_view name, uint64_t key, const Attributes& a, size_t at);
  void endtag(Tag tag, uint64_t key);
  bool wantsattributes(Tag tag, uint64_t key, size_t n, const char* after, const char* end) const;
  bool readsattributes(unsigned cls, const char* after, const char* end) const;
  void closeparagraph();
  void closeheading();
  std::string_view givenid() const;
  std::string_view emptybefore() const;
  void metatag(const Attributes& a, size_t at);
  void openregion(Region& r, TextSpan& span, bool& flag, uint64_t name);
  void regionstart(Region& r, uint64_t name);
  void regionend(Region& r, TextSpan& span, uint64_t name);
};

namespace bodyscan {
using State = BodyScanner::State;
}  // namespace bodyscan

// Runs the tokenizer (bodyscan.cpp) over [data, end), the bytes at offset at of the document.
// With more, a construct that the bytes left cannot decide stops the run: *stop is set to its
// '<' (else to end).
void tokenize(State& s, const char* data, const char* end, bool more, size_t at,
              const char** stop);

inline void State::boundary() {
  containerblock = true;
  hasempty = false;
  if (!collecting() || textlength == 0 || facts.text[textlength - 1] == ' ') return;
  if (textlength < facts.text.size()) {
    facts.text[textlength++] = ' ';
  } else {
    appendtext(" ", 1);
  }
}

inline void State::closeparagraph() {
  if (!inparagraph) return;
  inparagraph = false;
  facts.paragraphs.push_back({paragraphstart, textlength});
}

inline void State::regionstart(Region& r, uint64_t name) {
  if (r.open && name == r.name) ++r.nesting;
}

inline void State::regionend(Region& r, TextSpan& span, uint64_t name) {
  if (!r.open || name != r.name) return;
  if (--r.nesting > 0) return;
  r.open = false;
  r.name = 0;
  span.end = textlength;
}

// Whether a tag's first attribute, right after its name (at after), is an id written the
// common way, as `<span id="...">`.
inline bool idfirst(const char* after, const char* end) {
  return end - after >= 4 && std::memcmp(after, " id=", 4) == 0;
}

// Whether a start tag of the class cls (tagclass()) has its attributes read, its name ending
// at after: most tags' only need passing over.
inline bool State::readsattributes(unsigned cls, const char* after, const char* end) const {
  return (cls & kReadsAttributes) != 0 || ((cls & kAttributesInHeading) != 0 && inheading) ||
         ((cls & kAttributesIdFirst) != 0 && idfirst(after, end));
}

// Whether a start tag's attributes matter. Its name is the n bytes packed in key, after is
// right after them.
inline bool State::wantsattributes(Tag tag, uint64_t key, size_t n, const char* after,
                                   const char* end) const {
  return readsattributes(tagclass(tag, key == packed("span") && n == 4), after, end);
}

}  // namespace brindlemap
