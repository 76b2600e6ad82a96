// Entry ordering: the comparisons by SortKey and the selection-sort order of the FileList.
#include "collect/ordering.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/datetext.h"
#include "text/natural.h"

namespace brindlemap {

namespace {

// The emphasis and link-placement marks of a description, which do not count for its order.
bool ismark(char c) {
  return c == '|' || c == '_' || c == '*';
}

bool hasunmarked(const char* s) {
  for (; *s != '\0'; ++s) {
    if (!ismark(*s)) return true;
  }
  return false;
}

// Compares a and b byte by byte as unsigned values, passing over the marks of a text whose skip
// flag is set; -1, 0 or +1. Skipping in place gives the order of the stripped copies without
// making them.
int comparetexts(const char* a, bool skipa, const char* b, bool skipb) {
  for (;; ++a, ++b) {
    if (skipa) {
      while (ismark(*a)) ++a;
    }
    if (skipb) {
      while (ismark(*b)) ++b;
    }
    const unsigned char ca = static_cast<unsigned char>(*a);
    const unsigned char cb = static_cast<unsigned char>(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == '\0') return 0;
  }
}

// The sort first ranks the keys: it orders the entries' places in list order by key, each with
// the rank of its key (equal keys share a rank, a later key has a larger one), so that the
// selection sort itself compares only integers instead of reaching into texts scattered over
// the heap.
struct Ranked {
  uint32_t index;  // the entry's place in list order
  uint32_t rank;
};

// The distance ahead at which the ranking loops ask for a text, whose first reading is a cache
// miss once the list outgrows the cache.
constexpr size_t kPrefetch = 8;

// A text key: eight bytes of the text from byte 8 * level on, packed high byte first with zeros
// after the end. The following eight bytes are read along with the first ones, while the text
// is read in list order anyway: many texts share their first eight bytes.
struct TextKey {
  uint64_t head;
  uint64_t second;  // bytes 8 to 15, for the step from level 0 to 1
  const char* at;   // the text's byte 8 * level
  uint32_t index;
  uint32_t level;
};

uint64_t packhead(const char* s) {
  uint64_t head = 0;
  for (int b = 0; b < 8; ++b) {
    head = head << 8 | static_cast<unsigned char>(*s);
    if (*s != '\0') ++s;
  }
  return head;
}

bool headbefore(const TextKey& a, const TextKey& b) {
  return a.head < b.head;
}

// Sorts the keys by their texts into sorted. The keys are sorted by their heads; a run of equal
// heads that has not met the texts' end is read eight bytes further on and sorted again, before
// the scan moves past it. So ordering costs integer comparisons and one more pass over a run's
// texts per eight shared bytes, not n log n text comparisons. A run takes in only keys of its
// own level: those after its region are still at a lower one.
void sorttexts(TextKey* keys, size_t n, Ranked* sorted) {
  std::sort(keys, keys + n, headbefore);
  uint32_t rank = 0;
  size_t k = 0;
  while (k < n) {
    size_t e = k + 1;
    while (e < n && keys[e].level == keys[k].level && keys[e].head == keys[k].head) ++e;
    if (e - k > 1 && (keys[k].head & 0xff) != 0) {
      for (size_t j = k; j < e; ++j) {
        TextKey& key = keys[j];
        if (key.level == 0) {
          key.head = key.second;
        } else {
          if (j + kPrefetch < e) __builtin_prefetch(keys[j + kPrefetch].at + 8);
          key.head = packhead(key.at + 8);
        }
        key.at += 8;
        ++key.level;
      }
      // Long shared texts leave a run in order level after level.
      if (!std::is_sorted(keys + k, keys + e, headbefore))
        std::sort(keys + k, keys + e, headbefore);
      continue;
    }
    // A single key, or equal heads that hold the end of their texts: equal texts.
    for (size_t j = k; j < e; ++j) sorted[j] = {keys[j].index, rank};
    ++rank;
    k = e;
  }
}

// Copies s to out as compareentries sees it (without marks, unless s holds nothing else),
// returning the byte after the copy's terminator.
char* copystripped(const char* s, char* out) {
  const bool strip = hasunmarked(s);
  for (; *s != '\0'; ++s) {
    if (!strip || !ismark(*s)) *out++ = *s;
  }
  *out++ = '\0';
  return out;
}

// Ranks entries' texts under key into sorted. Descriptions are ranked from copies without their
// marks, every other text in place.
void ranktexts(FileEntry* const* entries, size_t n, SortKey key, Ranked* sorted) {
  std::vector<TextKey> keys(n);
  const bool strip = key == SortKey::kDescription;
  std::vector<char> arena;
  if (strip) {
    size_t total = 0;
    for (size_t k = 0; k < n; ++k) total += entries[k]->description.length() + 1;
    arena.resize(total);
  }
  char* out = arena.data();
  for (size_t k = 0; k < n; ++k) {
    if (k + kPrefetch < n) __builtin_prefetch(entries[k + kPrefetch]->text(key).text);
    const char* text = entries[k]->text(key).text;
    if (strip) {
      const char* copy = out;
      out = copystripped(text, out);
      text = copy;
    }
    const uint64_t head = packhead(text);
    const uint64_t second = (head & 0xff) != 0 ? packhead(text + 8) : 0;
    keys[k] = {head, second, text, static_cast<uint32_t>(k), 0};
  }
  sorttexts(keys.data(), n, sorted);
}

// A date key: the three components, each offset to unsigned, packed major first, so that one
// pair of integer comparisons orders two dates.
struct DateKey {
  uint64_t high;  // major, middle
  uint32_t low;   // minor
  uint32_t index;
};

bool datebefore(const DateKey& a, const DateKey& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

uint32_t offset(int32_t v) {
  return static_cast<uint32_t>(v) ^ 0x80000000u;
}

// Ranks entries' dates into sorted.
void rankdates(FileEntry* const* entries, size_t n, Ranked* sorted) {
  std::vector<DateKey> keys(n);
  for (size_t k = 0; k < n; ++k) {
    if (k + kPrefetch < n) __builtin_prefetch(entries[k + kPrefetch]->date.text);
    int32_t parts[3];
    datecomponents(entries[k]->date.text, parts);
    keys[k].high = uint64_t{offset(parts[0])} << 32 | offset(parts[1]);
    keys[k].low = offset(parts[2]);
    keys[k].index = static_cast<uint32_t>(k);
  }
  std::sort(keys.begin(), keys.end(), datebefore);
  uint32_t rank = 0;
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && datebefore(keys[k - 1], keys[k])) ++rank;
    sorted[k] = {keys[k].index, rank};
  }
}

// A number key: size, or modification time as seconds and nanoseconds.
struct NumberKey {
  int64_t high;
  int64_t low;
  uint32_t index;
};

bool numberbefore(const NumberKey& a, const NumberKey& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

NumberKey numberkey(const FileEntry& e, SortKey key) {
  if (key == SortKey::kSize) return {e.size, 0, 0};
  return {static_cast<int64_t>(e.mtime.tv_sec), static_cast<int64_t>(e.mtime.tv_nsec), 0};
}

// Ranks entries' sizes or times into sorted.
void ranknumbers(FileEntry* const* entries, size_t n, SortKey key, Ranked* sorted) {
  std::vector<NumberKey> keys(n);
  for (size_t k = 0; k < n; ++k) {
    keys[k] = numberkey(*entries[k], key);
    keys[k].index = static_cast<uint32_t>(k);
  }
  std::sort(keys.begin(), keys.end(), numberbefore);
  uint32_t rank = 0;
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && numberbefore(keys[k - 1], keys[k])) ++rank;
    sorted[k] = {keys[k].index, rank};
  }
}

bool isnumberkey(SortKey key) {
  return key == SortKey::kSize || key == SortKey::kMtime;
}

// The text an entry is ordered by under a text key: descriptions without their marks.
std::string_view ordertext(const FileEntry& e, SortKey key, std::string& scratch) {
  const char* text = e.text(key).text;
  if (key != SortKey::kDescription || !hasunmarked(text)) return text;
  scratch.clear();
  for (; *text != '\0'; ++text) {
    if (!ismark(*text)) scratch += *text;
  }
  return scratch;
}

// Working arrays of the selection sort over positions 0 to n - 1.
struct Positions {
  uint32_t* at;      // at[p]: the list-order place of the entry now at position p
  uint32_t* of;      // of[x]: the position of the entry with list-order place x
  uint32_t* buffer;  // the positions of one rank's entries
};

// Replays the selection sort on positions, given the ranked entries. Each pass takes the first
// best entry at or after the pass's position and exchanges it with the entry there. The k passes
// that place one rank's entries (the least rank left, or the greatest when descending) follow
// one another, and the t-th of them takes the rank's t-th position in increasing order: a pass
// moves only its chosen entry and the one it displaces, which has another rank, so the rank's
// later positions stay where they were. One sort of the rank's current positions thus replaces
// the search of each pass, and the whole costs n exchanges plus sorting each rank's positions.
void selectionorder(const Ranked* sorted, size_t n, bool descending, const Positions& w) {
  for (size_t k = 0; k < n; ++k) w.at[k] = w.of[k] = static_cast<uint32_t>(k);
  size_t i = 0;
  size_t g = descending ? n : 0;  // the not yet placed ranks are sorted[0, g) or sorted[g, n)
  while (descending ? g > 0 : g < n) {
    size_t b;
    size_t e;
    if (descending) {
      e = g;
      b = e - 1;
      while (b > 0 && sorted[b - 1].rank == sorted[b].rank) --b;
      g = b;
    } else {
      b = g;
      e = b + 1;
      while (e < n && sorted[e].rank == sorted[b].rank) ++e;
      g = e;
    }
    const size_t k = e - b;
    for (size_t t = 0; t < k; ++t) w.buffer[t] = w.of[sorted[b + t].index];
    std::sort(w.buffer, w.buffer + k);
    for (size_t t = 0; t < k; ++t, ++i) {
      const uint32_t p = w.buffer[t];
      if (p == i) continue;
      const uint32_t displaced = w.at[i];
      const uint32_t chosen = w.at[p];
      w.at[i] = chosen;
      w.of[chosen] = static_cast<uint32_t>(i);
      w.at[p] = displaced;
      w.of[displaced] = p;
    }
  }
}

}  // namespace

int compareentries(const FileEntry* a, const FileEntry* b, SortKey key) {
  if (isnumberkey(key)) {
    const NumberKey x = numberkey(*a, key);
    const NumberKey y = numberkey(*b, key);
    return numberbefore(x, y) ? -1 : numberbefore(y, x) ? 1 : 0;
  }
  const char* x = a->text(key).text;
  const char* y = b->text(key).text;
  if (key == SortKey::kDate) return comparedates(x, y);
  if (key == SortKey::kDescription) return comparetexts(x, hasunmarked(x), y, hasunmarked(y));
  return comparetexts(x, false, y, false);
}

int compareentries(const FileEntry* a, const FileEntry* b, SortKey key, bool natural) {
  if (!natural) return compareentries(a, b, key);
  int v;
  if (key == SortKey::kDate || isnumberkey(key)) {
    v = compareentries(a, b, key);
  } else {
    std::string sa;
    std::string sb;
    v = naturalcompare(ordertext(*a, key, sa), ordertext(*b, key, sb));
  }
  if (v == 0) v = naturalcompare(a->filename.text, b->filename.text);
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

namespace {

// Natural order breaks ties by file name, so the keys differ (names are unique in a directory)
// and every correct sort gives the selection sort's order: an ordinary sort will do. The order
// texts are made once, descriptions stripped, rather than at every comparison. Returns the
// list-order places in their new order.
std::vector<uint32_t> naturalorder(const std::vector<FileEntry*>& entries, SortKey key,
                                   int32_t direction) {
  const size_t n = entries.size();
  std::vector<std::string> texts(n);
  const bool bytext = key != SortKey::kDate && !isnumberkey(key);
  for (size_t k = 0; k < n && bytext; ++k) {
    std::string scratch;
    texts[k] = ordertext(*entries[k], key, scratch);
  }
  std::vector<uint32_t> at(n);
  for (size_t k = 0; k < n; ++k) at[k] = static_cast<uint32_t>(k);
  const bool descending = direction == 1;
  std::stable_sort(at.begin(), at.end(), [&](uint32_t x, uint32_t y) {
    int v = bytext ? naturalcompare(texts[x], texts[y])
                   : compareentries(entries[x], entries[y], key);
    if (v == 0) v = naturalcompare(entries[x]->filename.text, entries[y]->filename.text);
    return descending ? v > 0 : v < 0;
  });
  return at;
}

}  // namespace

void FileList::sortentries(SortKey key, int32_t direction, bool natural) {
  const size_t n = entries_.size();
  if (n < 2) return;
  std::vector<FileEntry*> entries(n);
  for (size_t k = 0; k < n; ++k) entries[k] = &entries_[k];
  std::vector<uint32_t> at;
  if (natural) {
    at = naturalorder(entries, key, direction);
  } else {
    std::vector<Ranked> sorted(n);
    if (key == SortKey::kDate) {
      rankdates(entries.data(), n, sorted.data());
    } else if (isnumberkey(key)) {
      ranknumbers(entries.data(), n, key, sorted.data());
    } else {
      ranktexts(entries.data(), n, key, sorted.data());
    }
    std::vector<uint32_t> work(2 * n);
    at.resize(n);
    const Positions w{at.data(), work.data(), work.data() + n};
    selectionorder(sorted.data(), n, direction == 1, w);
  }
  std::vector<FileEntry> ordered;
  ordered.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    if (k + kPrefetch < n) __builtin_prefetch(&entries_[at[k + kPrefetch]]);
    ordered.push_back(std::move(entries_[at[k]]));
  }
  entries_.swap(ordered);
}

}  // namespace brindlemap
