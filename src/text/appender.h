// Appender: where a writer puts its text, a string or a stream, behind one call.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace brindlemap {

// Borrows the string or the stream it is made from; the owner keeps it alive while the
// appender is used. A stream's errors stay in the stream (ferror), as with fwrite.
class Appender {
 public:
  explicit Appender(std::string& out) : string_(&out) {}
  explicit Appender(FILE* out) : stream_(out) {}

  void append(std::string_view text) {
    if (string_ != nullptr) {
      string_->append(text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stream_);
    }
  }
  void append(char c) {
    if (string_ != nullptr) {
      string_->push_back(c);
    } else {
      std::fputc(c, stream_);
    }
  }

 private:
  std::string* string_ = nullptr;
  FILE* stream_ = nullptr;
};

}  // namespace brindlemap
