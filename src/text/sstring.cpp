// SString: exact-size owned byte texts.
#include "text/sstring.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace brindlemap {

namespace {

// A text that cannot be stored would change what the page says (an empty title, a link without
// its name), so running out of memory is never passed over: it ends the run, like the standard
// containers do, by throwing std::bad_alloc to the driver.
// Every empty text made by a constructor or an assignment: never written through nor freed
// (every change makes a buffer of its own). Sharing it makes the many empty texts of a large
// list (entries without a description, author, ...) cost no allocation.
char emptytext[1] = {'\0'};

char* allocate(size_t bytes) {
  void* buffer = std::malloc(bytes);
  if (buffer == nullptr) throw std::bad_alloc();
  return static_cast<char*>(buffer);
}

void release(char* buffer) {
  if (buffer != emptytext) std::free(buffer);
}

char* copyof(const char* t) {
  size_t n = std::strlen(t);
  if (n == 0) return emptytext;
  char* buffer = allocate(n + 1);
  std::memcpy(buffer, t, n + 1);
  return buffer;
}

}  // namespace

SString::SString() : text(copyof("")) {}

SString::SString(const char* t) : text(copyof(t)) {}

SString::SString(const SString& other) : text(copyof(other.text)) {}

SString::~SString() {
  release(text);
}

size_t SString::length() const {
  return std::strlen(text);
}

bool SString::resize(size_t n) {
  // n + 1 must not wrap around to a tiny buffer.
  if (n == static_cast<size_t>(-1)) throw std::bad_alloc();
  char* buffer = allocate(n + 1);
  size_t keep = strnlen(text, n);
  std::memcpy(buffer, text, keep);
  buffer[keep] = '\0';
  release(text);
  text = buffer;
  return true;
}

void SString::adopt(char* buffer) {
  release(text);
  text = buffer;
}

SString& SString::assign(const char* t) {
  if (t == text) return *this;
  size_t n = std::strlen(t);
  if (n == 0) {
    release(text);
    text = emptytext;
    return *this;
  }
  if (resize(n + 1)) std::memcpy(text, t, n + 1);
  return *this;
}

SString& SString::assign(const SString& other) {
  if (&other == this) return *this;
  size_t n = other.length();
  if (n == 0) return assign("");
  if (resize(n)) std::memcpy(text, other.text, n + 1);
  return *this;
}

SString& SString::append(const char* t) {
  if (t == nullptr) return *this;
  size_t have = length();
  size_t add = std::strlen(t);
  // t may point into this text, which resize frees.
  SString copy(t);
  if (copy.length() != add) return *this;
  if (resize(have + add + 1)) std::memcpy(text + have, copy.text, add + 1);
  return *this;
}

SString& SString::insert(size_t pos, const char* t) {
  size_t have = length();
  if (pos > have) return *this;
  size_t add = std::strlen(t);
  SString old(text);
  SString piece(t);
  if (old.length() != have || piece.length() != add) return *this;
  if (!resize(have + add + 1)) return *this;
  std::memcpy(text + pos, piece.text, add);
  std::memcpy(text + pos + add, old.text + pos, have - pos + 1);
  return *this;
}

SString& SString::erase(size_t pos, size_t n) {
  size_t have = length();
  if (pos > have) return *this;
  if (n > have - pos) n = have - pos;
  char* buffer = allocate(have - n + 1);
  std::memcpy(buffer, text, pos);
  std::memcpy(buffer + pos, text + pos + n, have - pos - n + 1);
  release(text);
  text = buffer;
  return *this;
}

SString& SString::replace(size_t pos, size_t n, const char* t) {
  if (pos > length()) return *this;
  SString piece(t);  // t may point into this text
  erase(pos, n);
  return insert(pos, piece.text);
}

size_t SString::find(char ch, size_t start) const {
  size_t have = length();
  if (start >= have) return static_cast<size_t>(-1);
  const void* hit = std::memchr(text + start, ch, have - start);
  return hit == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(hit) - text);
}

size_t SString::occurrences(char ch, bool casesensitive) const {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  unsigned char want = static_cast<unsigned char>(ch);
  if (!casesensitive) want = lower(want);
  size_t count = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((casesensitive ? c : lower(c)) == want) ++count;
  }
  return count;
}

}  // namespace brindlemap
