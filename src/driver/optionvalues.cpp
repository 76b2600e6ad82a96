// Option values: the numbers and addresses the command line gives, read into plain values.
#include "driver/optionvalues.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "collect/reader.h"

namespace brindlemap {

// Reads NUL-terminated option text without shared state or messages; the number readers want
// digits to the very end, so "4x" fails, and failure shows only in the return value.
int jobcount(const char* text) {
  if (*text == '\0') return 0;
  long count = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    // Capping at each digit keeps count from overflowing on long input, while later characters are
    // still checked.
    count = std::min<long>(count * 10 + (*p - '0'), kMaxJobs);
  }
  return static_cast<int>(count);
}

bool readlimit(const char* arg, int32_t& limit) {
  // strtoll would skip leading blanks and take a sign.
  if (*arg < '0' || *arg > '9') return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(arg, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > INT32_MAX) return false;
  limit = static_cast<int32_t>(value);
  return true;
}

bool parsedepth(const char* arg, int32_t& depth) {
  if (*arg < '0' || *arg > '9') return false;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(arg, &end, 10);
  // The digit check already rules out negatives, so 0 passes.
  if (errno != 0 || *end != '\0' || value > INT32_MAX) return false;
  depth = static_cast<int32_t>(value);
  return true;
}

}  // namespace brindlemap
