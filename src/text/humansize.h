// Sizes for people: bytes in IEC units with one decimal.
#pragma once

#include <cstdint>
#include <string>

namespace brindlemap {

// Returns bytes as "0 B" .. "1023 B" below 1024, else in the largest IEC unit (KiB, MiB, GiB,
// TiB, PiB, EiB) that leaves at least 1: "1.0 KiB", "12.3 KiB", "100 KiB", "1023 KiB", "1.5 MiB".
// The value is rounded to the nearest tenth, halves up, and written with one decimal while that
// is below 100.0, else rounded to the nearest whole, halves up; a value that rounds to 1024 is
// written in the next unit ("1.0 MiB", never "1024 KiB").
std::string humansize(uint64_t bytes);

}  // namespace brindlemap
