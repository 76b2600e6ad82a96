// The run's time of generation, read once by the driver and handed to every output as a value.
#pragma once

#include <ctime>

namespace brindlemap {

// SOURCE_DATE_EPOCH when it holds a decimal number of seconds since the epoch (so that a page
// can be reproduced exactly), else the clock; -1 when the clock cannot be read. Any other value
// of SOURCE_DATE_EPOCH is ignored.
time_t generationtime();

}  // namespace brindlemap
