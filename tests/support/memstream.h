// MemStream: a stream that writes into memory, for tests that read back what was written.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

class MemStream {
 public:
  MemStream() : stream_(open_memstream(&data_, &size_)) {}
  ~MemStream() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(data_);
  }
  MemStream(const MemStream&) = delete;
  MemStream& operator=(const MemStream&) = delete;

  bool ok() const { return stream_ != nullptr; }
  FILE* stream() const { return stream_; }
  // Everything written so far.
  std::string text() {
    std::fflush(stream_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  FILE* stream_;
};
