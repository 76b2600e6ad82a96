// Fuzz target: sorting arbitrary entry lists by every key, against the plain selection sort.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "collect/filelist.h"
#include "collect/ordering.h"
#include "fuzzing.h"

using namespace brindlemap;

namespace {

// Fills list with the entries described by texts, six texts per entry in SortKey order; the
// size and time come from the first bytes of the title and date, so that they repeat often.
// Each entry's creation number is kept in its inode, which no ordering reads.
void fill(FileList& list, const std::vector<std::string>& texts) {
  for (size_t i = 0; i + 6 <= texts.size(); i += 6) {
    FileEntry& e = list.add();
    e.inode = list.size() - 1;
    for (int key = 0; key < 6; ++key) {
      e.text(static_cast<SortKey>(key)).assign(texts[i + key].c_str());
    }
    const std::string& title = texts[i + 1];
    const std::string& date = texts[i + 4];
    e.size = title.empty() ? 0 : static_cast<int64_t>(title[0]) * 1000;
    e.mtime.tv_sec = date.empty() ? 0 : static_cast<signed char>(date[0]);
    e.mtime.tv_nsec = date.size() < 2 ? 0 : static_cast<unsigned char>(date[1]);
  }
}

// The creation numbers of the list's entries in their current order.
std::vector<int> order(const FileList& list) {
  std::vector<int> positions;
  for (const FileEntry& e : list) positions.push_back(static_cast<int>(e.inode));
  return positions;
}

// The literal selection sort the program's order is defined by, on creation numbers: each pass
// takes the first best entry at or after its position and exchanges it with the entry there.
std::vector<int> selectionsort(const FileList& list, SortKey key, int32_t direction,
                               bool natural) {
  std::vector<const FileEntry*> entries;
  for (const FileEntry& e : list) entries.push_back(&e);
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t best = i;
    for (size_t c = i + 1; c < entries.size(); ++c) {
      const int v = compareentries(entries[c], entries[best], key, natural);
      if (direction == 1 ? v > 0 : v < 0) best = c;
    }
    std::swap(entries[i], entries[best]);
  }
  std::vector<int> positions;
  for (const FileEntry* e : entries) positions.push_back(static_cast<int>(e->inode));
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

  FileList list;
  fill(list, texts);
  std::vector<int> want = selectionsort(list, key, direction, natural);
  list.sortentries(key, direction, natural);
  std::vector<int> got = order(list);
  // Natural order ties only entries with equal file names too, which a directory never holds;
  // among such twins the two sorts may differ.
  if (!natural && got != want) {
    fuzzing::fail("the same order as the selection sort", show(want), show(got));
  }

  // Sorted in the asked direction, which the plain sort gives for any consistent comparison.
  for (auto e = list.begin(); e != list.end() && e + 1 != list.end(); ++e) {
    int c = compareentries(&*e, &*(e + 1), key, natural);
    if (direction == 1 ? c < 0 : c > 0) fuzzing::fail("neighbours in order", "in order", show(got));
  }
  return 0;
}
