// formatted: printf's formatting into a string, for messages built before they are written.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace brindlemap {

// Returns what printf would write for format and the arguments.
[[gnu::format(printf, 1, 2)]] inline std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

}  // namespace brindlemap
