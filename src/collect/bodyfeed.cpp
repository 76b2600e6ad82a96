// The body scanner's reading of a document piece by piece: its byte-order mark, a UTF-16
// document decoded to UTF-8 as it comes, and the construct a piece's end cuts.
//
// A piece of input rarely ends on a tag's edge. The tag (or the few bytes of a construct still
// undecided) is kept in a pending buffer and completed from the next piece: a tag's end is
// found there by a resumable search, so a tag that spans many pieces costs no more than one.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "collect/bodyscan.h"
#include "collect/bodyscan_internal.h"
#include "collect/tagsearch.h"

namespace brindlemap {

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
  // The first three bytes are kept for the mark whatever the pieces: a UTF-8 mark can be cut
  // after one byte of it, once the document is decided not to be UTF-16.
  const size_t held = s.bomseen;
  for (size_t k = 0; k < size && s.bomseen < 3; ++k) s.bom[s.bomseen++] = data[k];
  if (!s.decided) {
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
                           ? tagsearch::hoptagend(p, end, s.tagscan)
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
    tokenize(s, s.pending.data(), s.pending.data() + s.pending.size(), true, s.pendingat, &stop);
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
    tokenize(s, p, end, true, at, &stop);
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
    tokenize(s, s.pending.data(), s.pending.data() + s.pending.size(), false, s.pendingat, &stop);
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
