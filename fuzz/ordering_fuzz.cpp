// Fuzz target: sorting arbitrary entry lists by every key, against the plain selection sort.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "collect/filelist.h"
#include "collect/ordering.h"
#include "fuzzing.h"

namespace {

// Fills list with the entries described by texts, six texts per entry in SortKey order.
void fill(FileList& list, const std::vector<std::string>& texts) {
  for (size_t i = 0; i + 6 <= texts.size(); i += 6) {
    if (list.add() < 0) std::abort();
    for (int key = 0; key < 6; ++key) list.last->text(key)->assign(texts[i + key].c_str());
  }
}

// The original positions of the list's entries in their current order, after checking that the
// links still form a sound list of count entries.
std::vector<int> order(const FileList& list, const std::unordered_map<const FileEntry*, int>& at) {
  std::vector<int> positions;
  const FileEntry* prev = nullptr;
  for (const FileEntry* e = list.first; e != nullptr; e = e->next) {
    fuzzing::check(e->prev == prev, "each entry links back to the one before it");
    fuzzing::check(positions.size() < static_cast<size_t>(list.count), "the walk ends at count");
    positions.push_back(at.at(e));
    prev = e;
  }
  fuzzing::check(list.last == prev, "last is the end of the walk");
  fuzzing::check(positions.size() == static_cast<size_t>(list.count), "count entries are linked");
  return positions;
}

std::string show(const std::vector<int>& positions) {
  std::string out;
  for (int p : positions) out += std::to_string(p) + " ";
  return out;
}

}  // namespace

// The input: a key byte (keys -2 to 7, so also keys that name no text), a direction byte (0 to
// 2), then the entries' texts separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int32_t key = static_cast<int32_t>(data[0] % 10) - 2;
  int32_t direction = data[1] % 3;
  std::vector<std::string> texts = fuzzing::splitnul(data + 2, size - 2, 6 * 64);

  FileList fast(false);
  FileList plain(false);
  fill(fast, texts);
  fill(plain, texts);
  std::unordered_map<const FileEntry*, int> at;
  int n = 0;
  for (const FileEntry* e = fast.first; e != nullptr; e = e->next) at[e] = n++;
  n = 0;
  for (const FileEntry* e = plain.first; e != nullptr; e = e->next) at[e] = n++;

  fuzzing::check(fast.sortentries(key, direction) == 0, "sortentries returns 0");
  fuzzing::check(currentsortkey == key, "sortentries sets the current key");
  fuzzing::check(sortentriesinplace(plain, key, direction) == 0, "the plain sort returns 0");
  std::vector<int> got = order(fast, at);
  std::vector<int> want = order(plain, at);
  if (got != want) fuzzing::fail("the same order as the selection sort", show(want), show(got));

  // Sorted in the asked direction, which the plain sort gives for any consistent comparison.
  currentsortkey = key;
  for (const FileEntry* e = fast.first; e != nullptr && e->next != nullptr; e = e->next) {
    int c = compareentries(e, e->next);
    if (direction == 1 ? c < 0 : c > 0) fuzzing::fail("neighbours in order", "in order", show(got));
  }
  return 0;
}
