// SpillBuffer: the part of a scanned title or value that came from earlier reads.
#pragma once

#include <cstddef>

namespace brindlemap {

// The only scanner memory that grows with the input. Once a NUL has been seen the stored text
// is complete (texts are C strings), so later bytes are not kept. A buffer grown past kSpillKeep
// is given away with its text or released by trim(), so one huge document does not keep it.
class SpillBuffer {
 public:
  static constexpr size_t kSpillKeep = 1 << 20;

  SpillBuffer() = default;
  ~SpillBuffer();
  SpillBuffer(const SpillBuffer&) = delete;
  SpillBuffer& operator=(const SpillBuffer&) = delete;

  // Appends n gathered bytes. Returns false, keeping nothing, when they cannot be stored.
  bool add(const char* p, size_t n);
  // Forgets the stored text (keeping the buffer).
  void clear();
  // The finished text: the stored bytes followed by the n bytes at p, up to the first NUL;
  // the buffer is left empty. Returns an owned text, or null when it cannot be allocated.
  // Sets overflow when the stored text could not grow. A long text takes the buffer itself
  // rather than a copy of it, shrunk to fit: the caller may keep it as the one copy.
  char* finish(const char* p, size_t n, bool& overflow);
  // Releases a buffer grown past kSpillKeep.
  void trim();
  // Takes buffer (from malloc, at least capacity bytes; a text given by finish that nobody
  // kept) as the buffer for the next texts, so that a run of long texts reuses one block of
  // memory instead of having fresh pages mapped for each. The buffer held before is released.
  void reuse(char* buffer, size_t capacity);

  // The stored bytes (no terminator), their count, and whether a NUL has ended the text.
  const char* data() const { return data_; }
  size_t length() const { return length_; }
  bool cut() const { return cut_; }

 private:
  char* data_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
  bool cut_ = false;
};

}  // namespace brindlemap
