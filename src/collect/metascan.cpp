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

}  // namespace

struct MetaScanner::State {
  char inbuf[kMetaReadSize + kLookahead + kPadding];
  size_t readsize = kMetaReadSize;
  SpillBuffer spill;
  // The scan under way.
  MetaInfo* info = nullptr;
  Condition condition = Condition::kInitial;
  size_t textstart = 0;  // in inbuf: where the unspilled part of the gathered text begins
  char* name = nullptr;  // the open tag's values so far, each null until seen
  char* content = nullptr;
  const char* fatal = nullptr;  // the message that ends the run, once memory or a read failed
  int readerror = 0;            // errno of the failed read
  std::string* messages = nullptr;  // where reports go instead of standard error, when set
};

namespace {
using State = MetaScanner::State;
}  // namespace

struct MetaScanner::Source {
  int fd = -1;
  const char* data = nullptr;  // with fd < 0: the bytes not yet taken
  size_t left = 0;
};

namespace {

using Source = MetaScanner::Source;

void report(const State& s, const char* filename, int error) {
  std::string message = messagetext(filename);
  message.append(": ").append(std::strerror(error)).push_back('\n');
  if (s.messages == nullptr) {
    reportline(message);
  } else {
    s.messages->append(message);
  }
}

// Stops the scan at its next check: nothing after the failure can be trusted.
void fail(State& s, const char* message) {
  if (s.fatal == nullptr) s.fatal = message;
}

void spilladd(State& s, const char* p, size_t n) {
  if (!s.spill.add(p, n)) fail(s, kOverflow);
}

// A text that cannot be stored would leave the document's old or empty text on the page
// without a word, so it ends the run like a text that cannot grow.
char* finishtext(State& s, const char* p, size_t n) {
  bool overflow = false;
  char* text = s.spill.finish(p, n, overflow);
  if (overflow || text == nullptr) fail(s, kOverflow);
  return text;
}

void droppending(State& s) {
  std::free(s.name);
  std::free(s.content);
  s.name = nullptr;
  s.content = nullptr;
}

constexpr const char* kMappedNames[] = {"description", "category", "author", "date"};

bool mappedname(const char* name) {
  for (const char* key : kMappedNames) {
    if (metanameequals(name, key)) return true;
  }
  return false;
}

// Whether a pair among the first `before` slots has this name.
bool storedname(const MetaInfo* info, int32_t before, const char* name) {
  for (int32_t i = 0; i < before; ++i) {
    if (metanameequals(info->pairs[i]->name, name)) return true;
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
void closetag(State& s) {
  if (s.name != nullptr && s.content != nullptr) {
    MetaPair* pair = static_cast<MetaPair*>(std::malloc(sizeof(MetaPair)));
    if (pair != nullptr) {
      pair->name = s.name;
      pair->content = s.content;
      s.name = nullptr;
      s.content = nullptr;
      storepair(s.info, pair);
    } else {
      fail(s, kOverflow);
    }
  }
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
  if (char* title = finishtext(s, s.inbuf + s.textstart, end - s.textstart)) {
    std::free(s.info->title);
    s.info->title = title;
  }
  s.condition = Condition::kInitial;
}

void closevalue(State& s, size_t end) {
  if (char* value = finishtext(s, s.inbuf + s.textstart, end - s.textstart)) {
    char*& slot = s.condition == Condition::kNameValue ? s.name : s.content;
    std::free(slot);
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

const char* nextcandidate(Condition condition, const char* p, const char* end) {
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
// of a keyword that needs bytes of the next read (never at end of input).
size_t consume(State& s, size_t length, bool eof) {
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
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) {
      s.readerror = errno;
      fail(s, kReadFailed);
      return 0;
    }
  }
}

void runscan(State& s, Source source, MetaInfo* info) {
  s.info = info;
  s.condition = Condition::kInitial;
  s.textstart = 0;
  s.fatal = nullptr;
  s.readerror = 0;
  s.spill.clear();
  size_t length = 0;
  for (;;) {
    size_t got = readsome(s, source, s.inbuf + length, s.readsize);
    length += got;
    size_t stop = consume(s, length, got == 0);
    if (got == 0 || s.fatal != nullptr) break;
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
  s.info = nullptr;
}

}  // namespace

MetaScanner::MetaScanner() : state_(new State) {}

MetaScanner::~MetaScanner() = default;

MetaInfo* MetaScanner::scanfile(const char* filename, Status& status) {
  return scanfileat(AT_FDCWD, filename, filename, status, nullptr);
}

MetaInfo* MetaScanner::scanfileat(int dirfd, const char* name, const char* filename,
                                  Status& status, bool* busy) {
  int fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (busy != nullptr && (errno == EMFILE || errno == ENFILE)) {
      *busy = true;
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
  MetaInfo* info = scan(source, filename, status);
  close(fd);
  if (info != nullptr) {
    info->size = static_cast<int64_t>(st.st_size);
    info->mtime = st.st_mtim;
    info->device = static_cast<uint64_t>(st.st_dev);
    info->inode = static_cast<uint64_t>(st.st_ino);
  }
  return info;
}

MetaInfo* MetaScanner::scanbuffer(const char* data, size_t size, Status& status) {
  Source source;
  source.data = data;
  source.left = size;
  MetaInfo* info = scan(source, "", status);
  if (info != nullptr) info->size = static_cast<int64_t>(size);
  return info;
}

MetaInfo* MetaScanner::scan(const Source& source, const char* filename, Status& status) {
  MetaInfo* info = static_cast<MetaInfo*>(std::calloc(1, sizeof(MetaInfo)));
  if (info == nullptr) {
    status = Status::failure(Failure::kDocument, kOverflow);
    return nullptr;
  }
  State& s = *state_;
  runscan(s, source, info);
  if (s.fatal != nullptr) {
    freemetainfo(info);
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
  return info;
}

void MetaScanner::setreadsize(size_t bytes) {
  if (bytes == 0 || bytes > kMetaReadSize) bytes = kMetaReadSize;
  state_->readsize = bytes;
}

void MetaScanner::setmessages(std::string* sink) {
  state_->messages = sink;
}

void freemetainfo(MetaInfo* info) {
  if (info == nullptr) return;
  std::free(info->title);
  for (int32_t i = 0; i < info->count; ++i) {
    if (info->pairs[i] != nullptr) freepair(info->pairs[i]);
  }
  std::free(info);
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
