// The body scanner: a tokenizer of HTML reduced to what the visible text needs. Tags are read
// with their attributes the way a browser reads them (quoted values may hold '>'); comments
// and the raw text of script, style and the like are passed over to their end; text between
// tags is copied as it stands, and everything else (decoding, folding white space) waits until
// the caller knows which parts it wants.
//
// This file reads the bytes in memory; bodyfeed.cpp takes the document's pieces as they come.
#include "collect/bodyscan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "collect/bodyscan_internal.h"
#include "collect/tagsearch.h"

namespace brindlemap {

// The packed form of the n (at most 8) bytes of a name at p, lowered; 8 bytes can be read.
BRINDLEMAP_BLOCK_INLINE uint64_t namekey(const char* p, size_t n) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  // Bytes numbered from the low end, as the packed keys are.
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  static constexpr uint64_t kBytes[9] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF,
                                         0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~uint64_t{0}};
  return tagsearch::lowerword(x) & kBytes[n];
}

// What a tag whose attributes nobody reads does, its name of n bytes packed in key. Elements
// the scanner does not know, those that only end a block of text, paragraphs and links are
// handled here as starttag() and endtag() would: they may nest in a measured element.
BRINDLEMAP_BLOCK_INLINE void plaintag(State& s, Tag kind, bool closing, uint64_t key, size_t n,
                                      size_t at) {
  if (kind == Tag::kOther || kind == Tag::kBlock || kind == Tag::kP || kind == Tag::kA) {
    // A link is inline text as an unknown element is, but cannot stand in a head.
    const bool block = kind == Tag::kBlock || kind == Tag::kP;
    if (kind != Tag::kOther && !closing) s.inhead = false;
    if (!s.collecting()) return;
    if (closing) {
      if (block) {
        s.closeparagraph();
        s.boundary();
      }
      s.regionend(s.main, s.facts.main, key);
      s.regionend(s.article, s.facts.article, key);
    } else {
      s.regionstart(s.main, key);
      s.regionstart(s.article, key);
      if (block) {
        s.boundary();
        s.closeparagraph();
      }
      if (kind == Tag::kP) {
        s.inparagraph = true;
        s.paragraphstart = s.textlength;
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

// Reads the attributes of a start tag of kind, named tagname (lowered) whose packed form is
// key, from p right after its name, and applies the tag. Returns one past its '>', or null (or
// end, when no more input may come) as readtag() does.
BRINDLEMAP_BLOCK_INLINE const char* attributetag(State& s, Tag kind, std::string_view tagname,
                                                 uint64_t key, const char* p, const char* end,
                                                 bool more, size_t at) {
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
      if (closing || !s.wantsattributes(kind, key, n, p + n, end)) {
        const unsigned g = tagsearch::firstset(tagsearch::GtOrQuote::block(b));
        const char* gt = g < tagsearch::kWidth && p[g] == '>' ? p + g : tagsearch::tagendfrom(p + n, end);
        if (gt == nullptr) return more ? nullptr : end;
        plaintag(s, kind, closing, key, n, at);
        return gt + 1;
      }
      char lowered[8];
      std::memcpy(lowered, &key, 8);
      return attributetag(s, kind, std::string_view(lowered, n), key, p + n, end, more, at);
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
  if (closing || !s.wantsattributes(kind, key, n, p, end)) {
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
  return attributetag(s, kind, tagname, key, p, end, more, at);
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

// The text's end while the window's loop copies runs of text into it, held apart from the
// state so that it stays in registers (every copy into the text could change any of the
// state's fields, as far as the compiler knows): load() after anything that may change the
// text or whether it is collected, store() before anything that reads its length.
struct TextEnd {
  char* data;
  size_t length;
  size_t room;  // a copy of kSpan bytes goes straight in while length < room

  explicit TextEnd(State& s) { load(s); }
  void load(State& s) {
    data = s.facts.text.data();
    length = s.textlength;
    // A whole span's room below the limit also says the text is not full (which it is only
    // within a character of the limit).
    const size_t size = std::min(s.facts.text.size(), BodyScanner::kTextLimit);
    room = s.collecting() && size >= tagsearch::kSpan ? size - tagsearch::kSpan + 1 : 0;
  }
  void store(State& s) const { s.textlength = length; }
  // As State::text, where at least kSpan bytes can be read from p and end - p is at most
  // that: the copy is one of a fixed size.
  BRINDLEMAP_BLOCK_INLINE void text(State& s, const char* p, const char* end) {
    const size_t n = static_cast<size_t>(end - p);
    if (length < room) {
      // Most runs of text between tags are short: one block, else the whole span.
      if (n <= tagsearch::kWidth) {
        std::memcpy(data + length, p, tagsearch::kWidth);
      } else {
        std::memcpy(data + length, p, tagsearch::kSpan);
      }
      length += n;
      return;
    }
    store(s);
    s.text(p, end);
    load(s);
  }
};

// Reads text and markup from p in text mode while it lies in the kSpan bytes from p. The
// window's marks are found first, so that for a plain tag (one whose attributes nobody reads,
// its '>' in the window after values written name="value") finding its end and the next '<'
// waits on no load; other markup is read as markup() reads it. Returns where it stopped: past
// the window, where the mode left text, or (*incomplete set) at a '<' whose construct needs
// more input. At least 2 * kSpan bytes must follow p.
BRINDLEMAP_BLOCK_INLINE const char* window(State& s, const char* p, const char* end, bool more,
                                           size_t at, bool* incomplete) {
  using tagsearch::kSpan;
  const char* const base = p;
  uint64_t lts = tagsearch::ltmarks(base);
  if (lts == 0) {
    // A long run of text: to its end at once.
    const char* lt = find<tagsearch::Lt>(base + kSpan, end);
    s.text(p, lt);
    return lt;
  }
  const tagsearch::Marks m = tagsearch::marks(base, lts);
  TextEnd t(s);
  for (;;) {
    if (lts == 0) {
      t.text(s, p, base + kSpan);
      t.store(s);
      return base + kSpan;
    }
    const unsigned off = static_cast<unsigned>(std::countr_zero(lts));
    const char* const lt = base + off;
    t.text(s, p, lt);
    const bool closing = lt[1] == '/';
    const char* const name = lt + 1 + closing;
    const char* gt = nullptr;
    if (letter(*name)) {
      const unsigned n = tagsearch::namelength(base, m, static_cast<size_t>(name - base));
      if (n <= 8) {
        // The name holds no NUL byte (namelength()): its key says its length.
        const uint64_t key = namekey(name, n);
        const unsigned entry = kTagTable.findentry(key);
        const unsigned cls = entry >> 8;
        if (closing || !s.readsattributes(cls, name + n, end)) {
          // The first '>' after the '<' ends the tag unless a quote comes first: found from
          // the '<', that waits on nothing the name decides.
          const uint64_t stops = (m.gt | m.quote) & (~uint64_t{1} << off);
          const uint64_t first = stops & -stops;
          const char* from = name + n;
          gt = (first & m.gt) != 0 ? base + std::countr_zero(first)
                                   : tagsearch::windowtagend(base, m, &from);
          if (gt == nullptr) {
            tagsearch::TagScan st = tagsearch::TagScan::kBeforeName;
            gt = tagsearch::hoptagend(from, end, st);
          }
          if (gt != nullptr) {
            // An unknown element's tag does nothing unless it nests in a measured element of
            // its name (an ended one's name is 0).
            if ((cls & (closing ? kEndInline : kStartInline)) == 0 || key == s.main.name ||
                key == s.article.name) {
              t.store(s);
              plaintag(s, static_cast<Tag>(entry & 0xFF), closing, key, n, at + off);
              if (s.mode != State::Mode::kText) return gt + 1;
              t.load(s);
            }
            p = gt + 1;
            if (p >= base + kSpan) {
              t.store(s);
              return p;
            }
            lts = m.lt & (~uint64_t{0} << (p - base));
            continue;
          }
        } else {
          // The name is read: on to its attributes.
          t.store(s);
          char lowered[8];
          std::memcpy(lowered, &key, 8);
          p = attributetag(s, static_cast<Tag>(entry & 0xFF), std::string_view(lowered, n), key,
                           name + n, end, more, at + off);
          if (p == nullptr) {
            *incomplete = true;
            return lt;
          }
          if (s.mode != State::Mode::kText || p >= base + kSpan) return p;
          t.load(s);
          lts = m.lt & (~uint64_t{0} << (p - base));
          continue;
        }
      }
    }
    t.store(s);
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
    t.load(s);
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

BRINDLEMAP_TOKENIZER_CLONES void tokenize(State& s, const char* data, const char* end, bool more,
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

}  // namespace brindlemap
