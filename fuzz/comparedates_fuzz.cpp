// Fuzz target: date comparison on arbitrary texts; its results must form a consistent order, and
// the modern page's date sort keys must order the texts the same way.
#include <cstdint>
#include <string>
#include <vector>

#include "text/datetext.h"
#include "fuzzing.h"

using namespace brindlemap;

namespace {

int sign(int v) {
  return (v > 0) - (v < 0);
}

std::string show(const std::string& x, const std::string& y, int result) {
  return "comparedates(\"" + x + "\", \"" + y + "\") = " + std::to_string(result);
}

}  // namespace

// The input is up to three date texts separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> d = fuzzing::splitnul(data, size, 3);
  while (d.size() < 3) d.push_back("");
  auto cmp = [](const std::string& x, const std::string& y) {
    return comparedates(x.c_str(), y.c_str());
  };

  for (const std::string& x : d) {
    int self = cmp(x, x);
    if (self != 0) fuzzing::fail("a date equals itself", "0", show(x, x, self));
    // Separators at either end give no piece, so they change nothing.
    for (const char* pad : {"/", "-", " ", "/- "}) {
      int padded = cmp(pad + x + pad, x);
      if (padded != 0)
        fuzzing::fail("outer separators change nothing", "0", show(pad + x + pad, x, padded));
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      int forward = cmp(d[i], d[j]);
      int backward = cmp(d[j], d[i]);
      if (sign(forward) != -sign(backward)) {
        fuzzing::fail("swapping the dates swaps the sign", show(d[i], d[j], forward),
                      show(d[j], d[i], backward));
      }
      const std::string ki = datesortkey(d[i].c_str());
      const std::string kj = datesortkey(d[j].c_str());
      if (sign(ki.compare(kj)) != sign(forward)) {
        fuzzing::fail("the sort keys order the dates as comparedates does",
                      show(d[i], d[j], forward), "keys " + ki + " and " + kj);
      }
    }
  }
  // Transitivity, over every order of the three: x <= y and y <= z give x <= z.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      int k = 3 - i - j;
      if (i == j || k < 0 || k == i || k == j) continue;
      const std::string& x = d[i];
      const std::string& y = d[j];
      const std::string& z = d[k];
      if (cmp(x, y) <= 0 && cmp(y, z) <= 0 && cmp(x, z) > 0) {
        fuzzing::fail("the order is transitive",
                      show(x, y, cmp(x, y)) + ", " + show(y, z, cmp(y, z)), show(x, z, cmp(x, z)));
      }
    }
  }
  return 0;
}
