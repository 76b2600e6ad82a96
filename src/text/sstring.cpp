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

SString::SString(SString&& other) noexcept : text(other.text) {
  other.text = emptytext;
}

SString& SString::operator=(SString&& other) noexcept {
  if (&other != this) {
    release(text);
    text = other.text;
    other.text = emptytext;
  }
  return *this;
}

SString::~SString() {
  release(text);
}

size_t SString::length() const {
  return std::strlen(text);
}

void SString::resize(size_t n) {
  // n + 1 must not wrap around to a tiny buffer.
  if (n == static_cast<size_t>(-1)) throw std::bad_alloc();
  char* buffer = allocate(n + 1);
  size_t keep = strnlen(text, n);
  std::memcpy(buffer, text, keep);
  buffer[keep] = '\0';
  release(text);
  text = buffer;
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
  resize(n + 1);
  std::memcpy(text, t, n + 1);
  return *this;
}

SString& SString::assign(const SString& other) {
  if (&other == this) return *this;
  size_t n = other.length();
  if (n == 0) return assign("");
  resize(n);
  std::memcpy(text, other.text, n + 1);
  return *this;
}

}  // namespace brindlemap
