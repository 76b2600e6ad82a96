// The HTML metadata scanner: one pass over a document for its title and meta name/content pairs.
//
// The scanner is in one of five conditions. Only a few keywords act, each in the conditions
// listed; every other byte is passed over, or gathered into the title or value being read:
//   everywhere      <title>  starts a title afresh (a pending meta tag is dropped)
//   everywhere      <meta    starts a new meta tag (the pending one is dropped)
//   title           </title> ends the title
//   meta tag        >        ends the tag; its pair is kept when it has a name and a content
//   meta tag        name="   and content=" start a quoted value
//   quoted value    "        ends the value
// Because no byte between two keywords changes the condition, matching reduces to finding the
// next place where a keyword active in the current condition starts (keysearch.h); a keyword
// that is only partly there costs one byte and the search goes on from the next one. So the
// cost is linear and a few bytes per cycle whatever the input.
//
// Input comes in reads of kMetaReadSize bytes into one fixed buffer. A keyword cut by the end of
// the buffer waits for the next read (at most kLookahead bytes are carried over); a title or
// value that runs past the end of the buffer is carried in the spill buffer (spillbuffer.h).
#include "collect/metascan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "collect/keysearch.h"
#include "collect/spillbuffer.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

using keysearch::kLookahead;
using keysearch::kPadding;

namespace {

enum class Condition { kInitial, kTitle, kMeta, kNameValue, kContentValue };

constexpr char kOverflow[] = "fatal error - scanner input buffer overflow\n";
constexpr char kReadFailed[] = "input in flex scanner failed\n";

// A finished title or value: at offset in the arena, or, for a long one, a buffer of its own
// (the spill buffer given away), so that the one copy of a long text can move into its entry.
struct Text {
  static constexpr size_t kNone = SIZE_MAX;
  size_t offset = kNone;  // kNone: no text (unless own is set)
  char* own = nullptr;

  bool present() const { return own != nullptr || offset != kNone; }
};

struct Slot {
  Text name;
  Text content;
};

// Texts of the record under way, each NUL-terminated, one after another in one buffer that is
// kept from document to document. Offsets, not pointers, name them while the buffer may move.
struct Arena {
  char* data = nullptr;
  size_t length = 0;
  size_t capacity = 0;

  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { std::free(data); }

  // Makes room for n more bytes. Returns false when memory runs out.
  bool reserve(size_t n) {
    if (n <= capacity - length) return true;
    if (n > SIZE_MAX / 4 - length) return false;
    size_t grown = capacity < 1024 ? 1024 : capacity;
    while (grown - length < n) grown *= 2;
    char* bigger = static_cast<char*>(std::realloc(data, grown));
    if (bigger == nullptr) return false;
    data = bigger;
    capacity = grown;
    return true;
  }
};

}  // namespace

struct MetaScanner::State {
  char inbuf[kMetaReadSize + kLookahead + kPadding];
  size_t readsize = kMetaReadSize;
  SpillBuffer spill;
  Arena arena;
  // The scan under way.
  Condition condition = Condition::kInitial;
  size_t textstart = 0;  // in inbuf: where the unspilled part of the gathered text begins
  Text title;
  Text name;  // the open tag's values so far, each absent until seen
  Text content;
  Slot slots[kMetaSlots];
  int32_t count = 0;
  size_t live = 0;              // arena bytes of the texts above; the rest is left by texts dropped
  const char* fatal = nullptr;  // the message that ends the run, once memory or a read failed
  int readerror = 0;            // errno of the failed read
  std::string* messages = nullptr;  // where reports go instead of standard error, when set
  // Each piece read goes to the body scanner too, while it is in the cache: the document's
  // bytes are read once for both.
  BodyScanner body;
  bool bodies = true;
  // The last scan's result, pointing into the arena and the texts held on their own.
  MetaInfo record{};
  MetaPair pairs[kMetaSlots]{};
};

namespace {
using State = MetaScanner::State;
}  // namespace

struct MetaScanner::Source {
  int fd = -1;
  const char* data = nullptr;  // with fd < 0: the bytes not yet taken
  size_t left = 0;
  size_t size = 0;  // with fd >= 0: the file's size when opened (0: unknown), so the read
                    // that would only report its end can be left out
  size_t taken = 0;
};

namespace {

using Source = MetaScanner::Source;

// Reports "filename: why" to the scanner's sink, or standard error.
void reportwhy(const State& s, const char* filename, const char* why) {
  std::string message = messagetext(filename);
  message.append(": ").append(why).push_back('\n');
  if (s.messages == nullptr) {
    reportline(message);
  } else {
    s.messages->append(message);
  }
}

void report(const State& s, const char* filename, int error) {
  reportwhy(s, filename, std::strerror(error));
}

// Stops the scan at its next check: nothing after the failure can be trusted.
void fail(State& s, const char* message) {
  if (s.fatal == nullptr) s.fatal = message;
}

void spilladd(State& s, const char* p, size_t n) {
  if (!s.spill.add(p, n)) fail(s, kOverflow);
}

const char* textof(const State& s, const Text& t) {
  return t.own != nullptr ? t.own : s.arena.data + t.offset;
}

void droptext(State& s, Text& t) {
  if (t.own != nullptr) {
    // A long text nobody took makes room for the next one (trim() still releases it when the
    // scan is over). The room after its terminator is unknown, so only the text's own counts.
    if (s.spill.length() == 0) {
      s.spill.reuse(t.own, std::strlen(t.own) + 1);
    } else {
      std::free(t.own);
    }
  } else if (t.offset != Text::kNone) {
    size_t n = std::strlen(s.arena.data + t.offset) + 1;
    s.live -= n;
    // The text just finished is the usual one to go: its room is used again at once.
    if (t.offset + n == s.arena.length) s.arena.length = t.offset;
  }
  t = Text{};
}

// Moves the live texts to the front of the arena once dropped ones outweigh them, so that a
// document of many titles or tags keeps the arena at the size of what the record holds.
void compact(State& s) {
  Text* texts[3 + 2 * kMetaSlots];
  size_t n = 0;
  for (Text* t : {&s.title, &s.name, &s.content}) texts[n++] = t;
  for (int32_t i = 0; i < s.count; ++i) {
    texts[n++] = &s.slots[i].name;
    texts[n++] = &s.slots[i].content;
  }
  std::sort(texts, texts + n, [](const Text* a, const Text* b) { return a->offset < b->offset; });
  size_t to = 0;
  for (size_t i = 0; i < n; ++i) {
    Text& t = *texts[i];
    if (t.own != nullptr || t.offset == Text::kNone) continue;
    size_t len = std::strlen(s.arena.data + t.offset) + 1;
    std::memmove(s.arena.data + to, s.arena.data + t.offset, len);
    t.offset = to;
    to += len;
  }
  s.arena.length = to;
}

// The finished text: the spilled bytes and the n bytes at p, up to the first NUL. A text that
// cannot be stored would leave the document's old or empty text on the page without a word,
// so it ends the run like a text that cannot grow.
Text finishtext(State& s, const char* p, size_t n) {
  Text t;
  if (s.spill.length() > 0 && s.spill.length() + n > SpillBuffer::kSpillKeep) {
    bool overflow = false;
    t.own = s.spill.finish(p, n, overflow);
    if (overflow || t.own == nullptr) fail(s, kOverflow);
    return t;
  }
  if (s.spill.cut()) {
    n = 0;
  } else if (const void* nul = std::memchr(p, '\0', n)) {
    n = static_cast<size_t>(static_cast<const char*>(nul) - p);
  }
  const size_t spilled = s.spill.length();
  if (s.arena.length > 65536 && s.arena.length - s.live > s.live) compact(s);
  if (!s.arena.reserve(spilled + n + 1)) {
    fail(s, kOverflow);
    s.spill.clear();
    return t;
  }
  char* to = s.arena.data + s.arena.length;
  if (spilled > 0) std::memcpy(to, s.spill.data(), spilled);
  std::memcpy(to + spilled, p, n);
  to[spilled + n] = '\0';
  t.offset = s.arena.length;
  s.arena.length += spilled + n + 1;
  s.live += spilled + n + 1;
  s.spill.clear();
  return t;
}

void droppending(State& s) {
  droptext(s, s.content);
  droptext(s, s.name);
}

constexpr const char* kMappedNames[] = {"description", "category", "author", "date"};

bool mappedname(const char* name) {
  for (const char* key : kMappedNames) {
    if (metanameequals(name, key)) return true;
  }
  return false;
}

// Whether a pair among the first `before` slots has this name.
bool storedname(const State& s, int32_t before, const char* name) {
  for (int32_t i = 0; i < before; ++i) {
    if (metanameequals(textof(s, s.slots[i].name), name)) return true;
  }
  return false;
}

void dropslot(State& s, Slot& slot) {
  droptext(s, slot.content);
  droptext(s, slot.name);
}

// Stores the pending pair, following the rule for a full record in the header.
void storepair(State& s) {
  Slot pair{s.name, s.content};
  s.name = s.content = Text{};
  if (s.count < kMetaSlots) {
    s.slots[s.count++] = pair;
    return;
  }
  const char* name = textof(s, pair.name);
  if (!mappedname(name) || storedname(s, kMetaSlots, name)) {
    dropslot(s, pair);
    return;
  }
  // Four names cannot fill twenty slots with first pairs, so a dispensable slot always exists.
  int32_t out = kMetaSlots - 1;
  while (mappedname(textof(s, s.slots[out].name)) &&
         !storedname(s, out, textof(s, s.slots[out].name))) {
    --out;
  }
  dropslot(s, s.slots[out]);
  std::memmove(&s.slots[out], &s.slots[out + 1],
               sizeof(Slot) * static_cast<size_t>(kMetaSlots - 1 - out));
  s.slots[kMetaSlots - 1] = pair;
}

// The '>' that ends a meta tag.
void closetag(State& s) {
  if (s.name.present() && s.content.present()) storepair(s);
  droppending(s);
  s.condition = Condition::kInitial;
}

void opentitle(State& s, size_t textstart) {
  droppending(s);
  s.spill.clear();
  s.condition = Condition::kTitle;
  s.textstart = textstart;
}

void openmeta(State& s) {
  droppending(s);
  s.spill.clear();
  s.condition = Condition::kMeta;
}

// A title or value ends at `end`; a text that cannot be copied has ended the scan.
void closetitle(State& s, size_t end) {
  Text title = finishtext(s, s.inbuf + s.textstart, end - s.textstart);
  if (title.present()) {
    droptext(s, s.title);
    s.title = title;
  }
  s.condition = Condition::kInitial;
}

void closevalue(State& s, size_t end) {
  Text value = finishtext(s, s.inbuf + s.textstart, end - s.textstart);
  if (value.present()) {
    Text& slot = s.condition == Condition::kNameValue ? s.name : s.content;
    droptext(s, slot);
    slot = value;
  }
  s.condition = Condition::kMeta;
}

enum class Match { kNo, kYes, kWait };

// Whether the n-byte keyword starts at p, of which avail bytes are in the buffer; kWait when
// those bytes begin the keyword and the rest may come with the next read.
inline Match keyword(const char* p, size_t avail, const char* word, size_t n, bool eof) {
  if (avail >= n) return std::memcmp(p, word, n) == 0 ? Match::kYes : Match::kNo;
  if (eof || std::memcmp(p, word, avail) != 0) return Match::kNo;
  return Match::kWait;
}

enum class Tag { kNone, kOpenTitle, kOpenMeta, kCloseTitle, kWait };

// Which tag starts at the '<' at p.
inline Tag angle(const char* p, size_t avail, bool eof, bool intitle) {
  if (avail < 2) return eof ? Tag::kNone : Tag::kWait;
  Match m;
  Tag found;
  switch (p[1]) {
    case 't':
      m = keyword(p, avail, "<title>", 7, eof);
      found = Tag::kOpenTitle;
      break;
    case 'm':
      m = keyword(p, avail, "<meta", 5, eof);
      found = Tag::kOpenMeta;
      break;
    case '/':
      if (!intitle) return Tag::kNone;
      m = keyword(p, avail, "</title>", 8, eof);
      found = Tag::kCloseTitle;
      break;
    default:
      return Tag::kNone;
  }
  return m == Match::kYes ? found : m == Match::kWait ? Tag::kWait : Tag::kNone;
}

BRINDLEMAP_BLOCK_INLINE const char* nextcandidate(Condition condition, const char* p,
                                                  const char* end) {
  switch (condition) {
    case Condition::kInitial:
      return keysearch::nextcandidate<keysearch::InitialKeys>(p, end);
    case Condition::kTitle:
      return keysearch::nextcandidate<keysearch::TitleKeys>(p, end);
    case Condition::kMeta:
      return keysearch::nextcandidate<keysearch::MetaKeys>(p, end);
    default:
      return keysearch::nextcandidate<keysearch::ValueKeys>(p, end);
  }
}

// Runs the conditions over inbuf[0, length). Returns where it stopped: length, or the start
// of a keyword that needs bytes of the next read (never at end of input). The keyword search
// is most of the head's work: built for AVX2 (a block in one instruction) and the baseline.
BRINDLEMAP_VECTOR_CLONES size_t consume(State& s, size_t length, bool eof) {
  const char* const end = s.inbuf + length;
  const char* p = s.inbuf;
  for (;;) {
    p = nextcandidate(s.condition, p, end);
    if (p == end) return length;
    const size_t pos = static_cast<size_t>(p - s.inbuf);
    const size_t avail = length - pos;
    Tag tag = Tag::kNone;
    Match m = Match::kNo;
    switch (*p) {
      case '<':
        tag = angle(p, avail, eof, s.condition == Condition::kTitle);
        break;
      case '>':  // only a candidate inside a meta tag
        closetag(s);
        ++p;
        continue;
      case '"':  // only a candidate inside a quoted value
        closevalue(s, pos);
        ++p;
        continue;
      case 'n':
        m = keyword(p, avail, "name=\"", 6, eof);
        if (m == Match::kYes) {
          s.condition = Condition::kNameValue;
          p += 6;
          s.textstart = pos + 6;
          continue;
        }
        break;
      case 'c':
        m = keyword(p, avail, "content=\"", 9, eof);
        if (m == Match::kYes) {
          s.condition = Condition::kContentValue;
          p += 9;
          s.textstart = pos + 9;
          continue;
        }
        break;
    }
    if (m == Match::kWait) return pos;
    switch (tag) {
      case Tag::kNone:
        ++p;
        break;
      case Tag::kWait:
        return pos;
      case Tag::kOpenTitle:
        p += 7;
        opentitle(s, pos + 7);
        break;
      case Tag::kOpenMeta:
        p += 5;
        openmeta(s);
        break;
      case Tag::kCloseTitle:
        closetitle(s, pos);
        p += 8;
        break;
    }
  }
}

bool gathering(const State& s) {
  return s.condition == Condition::kTitle || s.condition == Condition::kNameValue ||
         s.condition == Condition::kContentValue;
}

// Reads up to n bytes at p. Returns the count, 0 at end of input or after a read error.
size_t readsome(State& s, Source& source, char* p, size_t n) {
  if (source.fd < 0) {
    if (n > source.left) n = source.left;
    std::memcpy(p, source.data, n);
    source.data += n;
    source.left -= n;
    return n;
  }
  const int fd = source.fd;
  for (;;) {
    ssize_t got = read(fd, p, n);
    if (got >= 0) {
      source.taken += static_cast<size_t>(got);
      return static_cast<size_t>(got);
    }
    if (errno != EINTR) {
      s.readerror = errno;
      fail(s, kReadFailed);
      return 0;
    }
  }
}

// Whether the bytes read so far are all there is: a document in memory is used up, a file has
// given as many bytes as its status showed (a file that grows meanwhile is read as it stood).
bool usedup(const Source& source) {
  return source.fd < 0 ? source.left == 0 : source.size > 0 && source.taken == source.size;
}

// Forgets the previous record, releasing its texts held on their own that nobody took.
void startrecord(State& s) {
  droptext(s, s.title);
  droppending(s);
  for (int32_t i = 0; i < s.count; ++i) dropslot(s, s.slots[i]);
  s.count = 0;
  s.arena.length = 0;
  s.live = 0;
  // A huge document's arena is not kept for the small ones that follow.
  if (s.arena.capacity > SpillBuffer::kSpillKeep) {
    std::free(s.arena.data);
    s.arena.data = nullptr;
    s.arena.capacity = 0;
  }
  s.record = MetaInfo{};
}

void finishrecord(State& s) {
  MetaInfo& r = s.record;
  r.title = s.title.present() ? textof(s, s.title) : nullptr;
  r.count = s.count;
  r.body = &s.body.facts();
  for (int32_t i = 0; i < s.count; ++i) {
    s.pairs[i] = MetaPair{textof(s, s.slots[i].name), textof(s, s.slots[i].content)};
    r.pairs[i] = &s.pairs[i];
  }
}

void runscan(State& s, Source source) {
  startrecord(s);
  s.condition = Condition::kInitial;
  s.textstart = 0;
  s.fatal = nullptr;
  s.readerror = 0;
  s.spill.clear();
  s.body.start();
  size_t length = 0;
  for (;;) {
    size_t got = readsome(s, source, s.inbuf + length, s.readsize);
    if (s.bodies) s.body.feed(s.inbuf + length, got);
    length += got;
    const bool eof = got == 0 || usedup(source);
    size_t stop = consume(s, length, eof);
    if (eof || s.fatal != nullptr) break;
    if (gathering(s)) {
      spilladd(s, s.inbuf + s.textstart, stop - s.textstart);
      s.textstart = 0;
    }
    length -= stop;
    std::memmove(s.inbuf, s.inbuf + stop, length);
  }
  droppending(s);
  s.spill.clear();
  s.spill.trim();
  s.body.finish();
  finishrecord(s);
}

}  // namespace

MetaScanner::MetaScanner() : state_(new State) {}

MetaScanner::~MetaScanner() {
  startrecord(*state_);
}

const MetaInfo* MetaScanner::scanfile(const char* filename, Status& status) {
  return scanfileat(AT_FDCWD, filename, filename, status, nullptr);
}

const MetaInfo* MetaScanner::scanfileat(int dirfd, const char* name, const char* filename,
                                        Status& status, bool* busy, bool* islink) {
  const int nofollow = islink != nullptr ? O_NOFOLLOW : 0;
  int fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | nofollow);
  if (fd < 0) {
    if (busy != nullptr && (errno == EMFILE || errno == ENFILE)) {
      *busy = true;
      return nullptr;
    }
    if (islink != nullptr && errno == ELOOP) {
      *islink = true;
      return nullptr;
    }
    report(*state_, filename, errno);
    return nullptr;
  }
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = ENXIO;
  }
  if (error != 0) {
    close(fd);
    report(*state_, filename, error);
    return nullptr;
  }
  Source source;
  source.fd = fd;
  source.size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  MetaInfo* info = scan(source, filename, status);
  close(fd);
  if (info != nullptr) {
    info->size = static_cast<int64_t>(st.st_size);
    info->mtime = st.st_mtim;
    info->device = static_cast<uint64_t>(st.st_dev);
    info->inode = static_cast<uint64_t>(st.st_ino);
    info->ctime = st.st_ctim;
  }
  return info;
}

void MetaScanner::note(const char* filename, const char* why) {
  reportwhy(*state_, filename, why);
}

const MetaInfo* MetaScanner::scanbuffer(const char* data, size_t size, Status& status) {
  Source source;
  source.data = data;
  source.left = size;
  MetaInfo* info = scan(source, "", status);
  if (info != nullptr) info->size = static_cast<int64_t>(size);
  return info;
}

MetaInfo* MetaScanner::scan(const Source& source, const char* filename, Status& status) {
  State& s = *state_;
  runscan(s, source);
  if (s.fatal != nullptr) {
    startrecord(s);
    // A failed read names its document, as a file that cannot be opened does.
    std::string message = s.fatal;
    if (s.fatal == kReadFailed) {
      appendmessagetext(message, filename);
      message += ": ";
      message += std::strerror(s.readerror);
      message += "\n";
    }
    status = Status::failure(Failure::kDocument, std::move(message));
    return nullptr;
  }
  return &s.record;
}

char* MetaScanner::taketext(const char* text) {
  if (text == nullptr) return nullptr;
  State& s = *state_;
  auto give = [&](Text& t) -> char* {
    char* own = t.own;
    t.own = nullptr;
    t.offset = Text::kNone;
    return own;
  };
  if (s.title.own == text) return give(s.title);
  for (int32_t i = 0; i < s.count; ++i) {
    if (s.slots[i].name.own == text) return give(s.slots[i].name);
    if (s.slots[i].content.own == text) return give(s.slots[i].content);
  }
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

void MetaScanner::setbodies(bool read) { state_->bodies = read; }

void MetaScanner::setreadsize(size_t bytes) {
  if (bytes == 0 || bytes > kMetaReadSize) bytes = kMetaReadSize;
  state_->readsize = bytes;
}

void MetaScanner::setmessages(std::string* sink) {
  state_->messages = sink;
}

bool metanameequals(const char* name, const char* key) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (;; ++name, ++key) {
    if (lower(static_cast<unsigned char>(*name)) != lower(static_cast<unsigned char>(*key))) {
      return false;
    }
    if (*name == '\0') return true;
  }
}

}  // namespace brindlemap
