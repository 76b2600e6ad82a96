// Fuzz target: sorting arbitrary entry lists by every key, against the plain selection sort.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "collect/filelist.h"
#include "collect/ordering.h"
#include "fuzzing.h"

using namespace brindlemap;

namespace {

// Fills list with the entries described by texts, six texts per entry in SortKey order; the
// size and time come from the first bytes of the title and date, so that they repeat often.
void fill(FileList& list, const std::vector<std::string>& texts) {
  for (size_t i = 0; i + 6 <= texts.size(); i += 6) {
    if (list.add() < 0) std::abort();
    for (int key = 0; key < 6; ++key) {
      list.last->text(static_cast<SortKey>(key)).assign(texts[i + key].c_str());
    }
    const std::string& title = texts[i + 1];
    const std::string& date = texts[i + 4];
    list.last->size = title.empty() ? 0 : static_cast<int64_t>(title[0]) * 1000;
    list.last->mtime.tv_sec = date.empty() ? 0 : static_cast<signed char>(date[0]);
    list.last->mtime.tv_nsec = date.size() < 2 ? 0 : static_cast<unsigned char>(date[1]);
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

// The input: a key byte (the eight keys), a direction byte (0 to 2, and natural order for
// values 3 to 5 of it modulo 6), then the entries' texts separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const SortKey key = static_cast<SortKey>(data[0] % 8);
  int32_t direction = data[1] % 3;
  const bool natural = data[1] % 6 >= 3;
  std::vector<std::string> texts = fuzzing::splitnul(data + 2, size - 2, 6 * 64);

  FileList fast;
  FileList plain;
  fill(fast, texts);
  fill(plain, texts);
  std::unordered_map<const FileEntry*, int> at;
  int n = 0;
  for (const FileEntry* e = fast.first; e != nullptr; e = e->next) at[e] = n++;
  n = 0;
  for (const FileEntry* e = plain.first; e != nullptr; e = e->next) at[e] = n++;

  fuzzing::check(fast.sortentries(key, direction, natural).ok(), "sortentries succeeds");
  fuzzing::check(sortentriesinplace(plain, key, direction, natural).ok(), "the plain sort succeeds");
  std::vector<int> got = order(fast, at);
  std::vector<int> want = order(plain, at);
  // Natural order ties only entries with equal file names too, which a directory never holds;
  // among such twins the two sorts may differ.
  if (!natural && got != want) {
    fuzzing::fail("the same order as the selection sort", show(want), show(got));
  }

  // Sorted in the asked direction, which the plain sort gives for any consistent comparison.
  for (const FileEntry* e = fast.first; e != nullptr && e->next != nullptr; e = e->next) {
    int c = compareentries(e, e->next, key, natural);
    if (direction == 1 ? c < 0 : c > 0) fuzzing::fail("neighbours in order", "in order", show(got));
  }
  return 0;
}
