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
// next place where a keyword active in the current condition starts; a keyword that is only
// partly there costs one byte and the search goes on from the next one. The search looks at 16
// positions at a time, so the cost is linear and a few bytes per cycle whatever the input.
//
// Input comes in reads of kMetaReadSize bytes into one fixed buffer. A keyword cut by the end of
// the buffer waits for the next read (at most kLookahead bytes are carried over); a title or
// value that runs past the end of the buffer is carried in a separate spill buffer, the only
// memory that grows with the input.
#include "collect/metascan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Condition { kInitial, kTitle, kMeta, kNameValue, kContentValue };

// The longest keyword, content=", less its last byte: what may wait for the next read.
constexpr size_t kLookahead = 8;
// A spill buffer larger than this is released after the scan that grew it.
constexpr size_t kSpillKeep = 1 << 20;

// The keyword search reads up to this many bytes past the data.
constexpr size_t kPadding = 16;

char inbuf[kMetaReadSize + kLookahead + kPadding];
size_t readsize = kMetaReadSize;

// The part of the gathered title or value that came from earlier reads. Once a NUL has been
// seen the stored text is complete (texts are C strings), so later bytes are not kept.
struct Spill {
  char* data = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  bool cut = false;
};

struct Scan {
  MetaInfo* info = nullptr;
  Condition condition = kInitial;
  size_t textstart = 0;  // in inbuf: where the unspilled part of the gathered text begins
  char* name = nullptr;  // the open tag's values so far, each null until seen
  char* content = nullptr;
};

Spill spill;
Scan scan;

[[noreturn]] void fatal(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::exit(2);
}

void report(const char* filename, int error) {
  std::fprintf(stderr, "%s: %s\n", filename, std::strerror(error));
}

// Appends n gathered bytes to the spill buffer, growing it when they and a terminator do not
// fit.
void spilladd(const char* p, size_t n) {
  if (spill.cut || n == 0) return;
  if (const void* nul = std::memchr(p, '\0', n)) {
    n = static_cast<size_t>(static_cast<const char*>(nul) - p);
    spill.cut = true;
  }
  if (n >= spill.capacity - spill.length) {
    constexpr size_t kLimit = PTRDIFF_MAX;
    if (n >= kLimit - spill.length) fatal("fatal error - scanner input buffer overflow");
    size_t need = spill.length + n + 1;
    size_t grown = spill.capacity > kLimit / 2 ? kLimit : spill.capacity * 2;
    if (grown < need) grown = need;
    if (grown < 4096) grown = 4096;
    char* data = static_cast<char*>(std::realloc(spill.data, grown));
    if (data == nullptr) fatal("fatal error - scanner input buffer overflow");
    spill.data = data;
    spill.capacity = grown;
  }
  std::memcpy(spill.data + spill.length, p, n);
  spill.length += n;
}

void spillclear() {
  spill.length = 0;
  spill.cut = false;
}

// The finished text: the spilled bytes followed by the n bytes at p, up to the first NUL.
// Returns an owned text, or null when it cannot be allocated. A long text takes the spill
// buffer itself rather than a copy of it (not shrunk: the caller copies it and lets it go).
char* finishtext(const char* p, size_t n) {
  if (spill.length > 0 && spill.length + n > kSpillKeep) {
    spilladd(p, n);
    char* text = spill.data;
    text[spill.length] = '\0';
    spill = Spill{};
    return text;
  }
  if (spill.cut) {
    n = 0;
  } else if (const void* nul = std::memchr(p, '\0', n)) {
    n = static_cast<size_t>(static_cast<const char*>(nul) - p);
  }
  char* text = static_cast<char*>(std::malloc(spill.length + n + 1));
  if (text != nullptr) {
    if (spill.length > 0) std::memcpy(text, spill.data, spill.length);
    std::memcpy(text + spill.length, p, n);
    text[spill.length + n] = '\0';
  }
  spillclear();
  return text;
}

void droppending() {
  std::free(scan.name);
  std::free(scan.content);
  scan.name = nullptr;
  scan.content = nullptr;
}

constexpr const char* kMappedNames[] = {"description", "category", "author", "date"};

bool mappedname(const char* name) {
  for (const char* key : kMappedNames) {
    if (meta_name_equals(name, key)) return true;
  }
  return false;
}

// Whether a pair among the first `before` slots has this name.
bool storedname(const MetaInfo* info, int32_t before, const char* name) {
  for (int32_t i = 0; i < before; ++i) {
    if (meta_name_equals(info->pairs[i]->name, name)) return true;
  }
  return false;
}

void freepair(MetaPair* pair) {
  std::free(pair->name);
  std::free(pair->content);
  std::free(pair);
}

// Stores a complete pair, following the rule for a full record in the header.
void storepair(MetaInfo* info, MetaPair* pair) {
  if (info->count < kMetaSlots) {
    info->pairs[info->count++] = pair;
    return;
  }
  if (!mappedname(pair->name) || storedname(info, kMetaSlots, pair->name)) {
    freepair(pair);
    return;
  }
  // Four names cannot fill twenty slots with first pairs, so a dispensable slot always exists.
  int32_t out = kMetaSlots - 1;
  while (mappedname(info->pairs[out]->name) && !storedname(info, out, info->pairs[out]->name)) {
    --out;
  }
  freepair(info->pairs[out]);
  std::memmove(&info->pairs[out], &info->pairs[out + 1],
               sizeof(MetaPair*) * static_cast<size_t>(kMetaSlots - 1 - out));
  info->pairs[kMetaSlots - 1] = pair;
}

// The '>' that ends a meta tag.
void closetag() {
  if (scan.name != nullptr && scan.content != nullptr) {
    MetaPair* pair = static_cast<MetaPair*>(std::malloc(sizeof(MetaPair)));
    if (pair != nullptr) {
      pair->name = scan.name;
      pair->content = scan.content;
      scan.name = nullptr;
      scan.content = nullptr;
      storepair(scan.info, pair);
    }
  }
  droppending();
  scan.condition = kInitial;
}

void opentitle(size_t textstart) {
  droppending();
  spillclear();
  scan.condition = kTitle;
  scan.textstart = textstart;
}

void openmeta() {
  droppending();
  spillclear();
  scan.condition = kMeta;
}

// A title or value ends at `end`; a text that cannot be copied changes nothing.
void closetitle(size_t end) {
  if (char* title = finishtext(inbuf + scan.textstart, end - scan.textstart)) {
    std::free(scan.info->title);
    scan.info->title = title;
  }
  scan.condition = kInitial;
}

void closevalue(size_t end) {
  if (char* value = finishtext(inbuf + scan.textstart, end - scan.textstart)) {
    char*& slot = scan.condition == kNameValue ? scan.name : scan.content;
    std::free(slot);
    slot = value;
  }
  scan.condition = kMeta;
}

enum Match { kNo, kYes, kWait };

// Whether the n-byte keyword starts at p, of which avail bytes are in the buffer; kWait when
// those bytes begin the keyword and the rest may come with the next read.
inline Match keyword(const char* p, size_t avail, const char* word, size_t n, bool eof) {
  if (avail >= n) return std::memcmp(p, word, n) == 0 ? kYes : kNo;
  if (eof || std::memcmp(p, word, avail) != 0) return kNo;
  return kWait;
}

enum Tag { kNoTag, kOpenTitle, kOpenMeta, kCloseTitle, kWaitTag };

// Which tag starts at the '<' at p.
inline Tag angle(const char* p, size_t avail, bool eof, bool intitle) {
  if (avail < 2) return eof ? kNoTag : kWaitTag;
  Match m;
  Tag found;
  switch (p[1]) {
    case 't':
      m = keyword(p, avail, "<title>", 7, eof);
      found = kOpenTitle;
      break;
    case 'm':
      m = keyword(p, avail, "<meta", 5, eof);
      found = kOpenMeta;
      break;
    case '/':
      if (!intitle) return kNoTag;
      m = keyword(p, avail, "</title>", 8, eof);
      found = kCloseTitle;
      break;
    default:
      return kNoTag;
  }
  return m == kYes ? found : m == kWait ? kWaitTag : kNoTag;
}

// Keyword search, 16 positions at a time. A cheap filter first looks at two bytes per position
// (a keyword's first byte followed by its second); only a block that passes it is compared
// with the whole keywords. So runs of cut keywords cost no more than plain text, and a keyword
// is found without leaving the vector code. GCC and Clang vector types keep this portable.
using Block = unsigned char __attribute__((vector_size(16)));
using Mask = signed char __attribute__((vector_size(16)));  // 0 or -1 per position

inline Block load(const char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

inline bool any(Mask m) {
  uint64_t half[2];
  std::memcpy(half, &m, sizeof half);
  return (half[0] | half[1]) != 0;
}

// Index of the first set position of m, 16 when none is set.
inline unsigned firstset(Mask m) {
  uint64_t half[2];
  std::memcpy(half, &m, sizeof half);
  for (unsigned i = 0; i < 2; ++i) {
    if (half[i] != 0) {
      unsigned bit = std::endian::native == std::endian::little ? std::countr_zero(half[i])
                                                                : std::countl_zero(half[i]);
      return 8 * i + bit / 8;
    }
  }
  return 16;
}

// The positions of [p, p + 16) where the keyword w starts; reads N - 2 bytes past the block.
template <size_t N>
inline Mask word(const char* p, const char (&w)[N]) {
  Mask m = load(p) == static_cast<unsigned char>(w[0]);
  for (size_t k = 1; k + 1 < N; ++k) m &= load(p + k) == static_cast<unsigned char>(w[k]);
  return m;
}

inline Mask pair(const char* p, char a, char b) {
  return (load(p) == static_cast<unsigned char>(a)) &
         (load(p + 1) == static_cast<unsigned char>(b));
}

inline Mask tagfilter(const char* p) {
  return pair(p, '<', 't') | pair(p, '<', 'm');
}

inline Mask tags(const char* p) {
  return word(p, "<title>") | word(p, "<meta");
}

struct InitialKeys {
  static Mask filter(const char* p) { return tagfilter(p); }
  static Mask exact(const char* p) { return tags(p); }
  static bool first(char c) { return c == '<'; }
};
struct TitleKeys {
  static Mask filter(const char* p) { return tagfilter(p) | pair(p, '<', '/'); }
  static Mask exact(const char* p) { return tags(p) | word(p, "</title>"); }
  static bool first(char c) { return c == '<'; }
};
struct MetaKeys {
  static Mask filter(const char* p) {
    return tagfilter(p) | (load(p) == '>') | pair(p, 'n', 'a') | pair(p, 'c', 'o');
  }
  static Mask exact(const char* p) {
    return tags(p) | (load(p) == '>') | word(p, "name=\"") | word(p, "content=\"");
  }
  static bool first(char c) { return c == '<' || c == '>' || c == 'n' || c == 'c'; }
};
struct ValueKeys {
  static Mask filter(const char* p) { return tagfilter(p) | (load(p) == '"'); }
  static Mask exact(const char* p) { return tags(p) | (load(p) == '"'); }
  static bool first(char c) { return c == '<' || c == '"'; }
};

// The first position in [p, end) where a keyword of the condition starts, or may start with
// bytes of the next read; end when there is none. The vector code decides the positions that
// have the longest keyword's length before end, reading up to kPadding bytes past end (what
// lies there never decides anything); the few positions after them are left to the exact
// comparison of the caller whenever their first byte fits.
template <typename Keys>
inline const char* nextcandidate(const char* p, const char* end) {
  const char* const decided = end - p > static_cast<ptrdiff_t>(kLookahead) ? end - kLookahead : p;
  for (; p < decided; p += 16) {
    if (!any(Keys::filter(p))) continue;
    unsigned i = firstset(Keys::exact(p));
    if (i == 16) continue;
    if (p + i < decided) return p + i;
    break;
  }
  for (p = decided; p < end; ++p) {
    if (Keys::first(*p)) return p;
  }
  return end;
}

const char* nextcandidate(Condition condition, const char* p, const char* end) {
  switch (condition) {
    case kInitial:
      return nextcandidate<InitialKeys>(p, end);
    case kTitle:
      return nextcandidate<TitleKeys>(p, end);
    case kMeta:
      return nextcandidate<MetaKeys>(p, end);
    default:
      return nextcandidate<ValueKeys>(p, end);
  }
}

// Runs the conditions over inbuf[0, length). Returns where it stopped: length, or the start
// of a keyword that needs bytes of the next read (never at end of input).
size_t consume(size_t length, bool eof) {
  const char* const end = inbuf + length;
  const char* p = inbuf;
  for (;;) {
    p = nextcandidate(scan.condition, p, end);
    if (p == end) return length;
    const size_t pos = static_cast<size_t>(p - inbuf);
    const size_t avail = length - pos;
    Tag tag = kNoTag;
    Match m = kNo;
    switch (*p) {
      case '<':
        tag = angle(p, avail, eof, scan.condition == kTitle);
        break;
      case '>':  // only a candidate inside a meta tag
        closetag();
        ++p;
        continue;
      case '"':  // only a candidate inside a quoted value
        closevalue(pos);
        ++p;
        continue;
      case 'n':
        m = keyword(p, avail, "name=\"", 6, eof);
        if (m == kYes) {
          scan.condition = kNameValue;
          p += 6;
          scan.textstart = pos + 6;
          continue;
        }
        break;
      case 'c':
        m = keyword(p, avail, "content=\"", 9, eof);
        if (m == kYes) {
          scan.condition = kContentValue;
          p += 9;
          scan.textstart = pos + 9;
          continue;
        }
        break;
    }
    if (m == kWait) return pos;
    switch (tag) {
      case kNoTag:
        ++p;
        break;
      case kWaitTag:
        return pos;
      case kOpenTitle:
        p += 7;
        opentitle(pos + 7);
        break;
      case kOpenMeta:
        p += 5;
        openmeta();
        break;
      case kCloseTitle:
        closetitle(pos);
        p += 8;
        break;
    }
  }
}

bool gathering() {
  return scan.condition == kTitle || scan.condition == kNameValue ||
         scan.condition == kContentValue;
}

// Reads up to n bytes at p. Returns the count, 0 at end of input; a read error is fatal.
size_t readsome(int fd, char* p, size_t n) {
  for (;;) {
    ssize_t got = read(fd, p, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) fatal("input in flex scanner failed");
  }
}

void scanfile(int fd, MetaInfo* info) {
  scan = Scan{};
  scan.info = info;
  spillclear();
  size_t length = 0;
  for (;;) {
    size_t got = readsome(fd, inbuf + length, readsize);
    length += got;
    size_t stop = consume(length, got == 0);
    if (got == 0) break;
    if (gathering()) {
      spilladd(inbuf + scan.textstart, stop - scan.textstart);
      scan.textstart = 0;
    }
    length -= stop;
    std::memmove(inbuf, inbuf + stop, length);
  }
  droppending();
  spillclear();
  if (spill.capacity > kSpillKeep) {
    std::free(spill.data);
    spill = Spill{};
  }
}

}  // namespace

MetaInfo* meta_scan_file(const char* filename) {
  int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    report(filename, errno);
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
    report(filename, error);
    return nullptr;
  }
  MetaInfo* info = static_cast<MetaInfo*>(std::calloc(1, sizeof(MetaInfo)));
  if (info != nullptr) scanfile(fd, info);
  close(fd);
  return info;
}

void meta_info_free(MetaInfo* info) {
  if (info == nullptr) return;
  std::free(info->title);
  for (int32_t i = 0; i < info->count; ++i) {
    if (info->pairs[i] != nullptr) freepair(info->pairs[i]);
  }
  std::free(info);
}

bool meta_name_equals(const char* name, const char* key) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (;; ++name, ++key) {
    if (lower(static_cast<unsigned char>(*name)) != lower(static_cast<unsigned char>(*key))) {
      return false;
    }
    if (*name == '\0') return true;
  }
}

void meta_scan_set_read_size(size_t bytes) {
  if (bytes == 0 || bytes > kMetaReadSize) bytes = kMetaReadSize;
  readsize = bytes;
}
