// SpillBuffer: growth, the finished text and the release of a grown buffer.
#include "collect/spillbuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace brindlemap {

SpillBuffer::~SpillBuffer() {
  std::free(data_);
}

bool SpillBuffer::add(const char* p, size_t n) {
  if (cut_ || n == 0) return true;
  if (const void* nul = std::memchr(p, '\0', n)) {
    n = static_cast<size_t>(static_cast<const char*>(nul) - p);
    cut_ = true;
  }
  // Room for the bytes and a terminator.
  if (n >= capacity_ - length_) {
    constexpr size_t kLimit = PTRDIFF_MAX;
    if (n >= kLimit - length_) return false;
    size_t need = length_ + n + 1;
    size_t grown = capacity_ > kLimit / 2 ? kLimit : capacity_ * 2;
    if (grown < need) grown = need;
    if (grown < 4096) grown = 4096;
    char* data = static_cast<char*>(std::realloc(data_, grown));
    if (data == nullptr) return false;
    data_ = data;
    capacity_ = grown;
  }
  std::memcpy(data_ + length_, p, n);
  length_ += n;
  return true;
}

void SpillBuffer::clear() {
  length_ = 0;
  cut_ = false;
}

char* SpillBuffer::finish(const char* p, size_t n, bool& overflow) {
  if (length_ > 0 && length_ + n > kSpillKeep) {
    if (!add(p, n)) overflow = true;
    char* text = data_;
    text[length_] = '\0';
    // The text is kept as it is for the rest of the run, so the room doubling left is given
    // back; shrinking in place moves no bytes.
    if (capacity_ - length_ > capacity_ / 8) {
      if (char* fitted = static_cast<char*>(std::realloc(text, length_ + 1))) text = fitted;
    }
    data_ = nullptr;
    length_ = capacity_ = 0;
    cut_ = false;
    return text;
  }
  if (cut_) {
    n = 0;
  } else if (const void* nul = std::memchr(p, '\0', n)) {
    n = static_cast<size_t>(static_cast<const char*>(nul) - p);
  }
  char* text = static_cast<char*>(std::malloc(length_ + n + 1));
  if (text != nullptr) {
    if (length_ > 0) std::memcpy(text, data_, length_);
    std::memcpy(text + length_, p, n);
    text[length_ + n] = '\0';
  }
  clear();
  return text;
}

void SpillBuffer::trim() {
  if (capacity_ > kSpillKeep) {
    std::free(data_);
    data_ = nullptr;
    length_ = capacity_ = 0;
    cut_ = false;
  }
}

void SpillBuffer::reuse(char* buffer, size_t capacity) {
  std::free(data_);
  data_ = buffer;
  length_ = 0;
  capacity_ = capacity;
  cut_ = false;
}

}  // namespace brindlemap
