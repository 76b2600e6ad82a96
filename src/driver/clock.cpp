// The run's time of generation: SOURCE_DATE_EPOCH or the clock.
#include "driver/clock.h"

#include <cerrno>
#include <cstdlib>

namespace brindlemap {

time_t generationtime() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value != nullptr && *value >= '0' && *value <= '9') {
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(value, &end, 10);
    if (errno == 0 && *end == '\0' &&
        static_cast<long long>(static_cast<time_t>(seconds)) == seconds) {
      return static_cast<time_t>(seconds);
    }
  }
  return std::time(nullptr);
}

}  // namespace brindlemap
