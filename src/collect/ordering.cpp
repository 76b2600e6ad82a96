// Entry ordering: the comparisons by SortKey and the selection-sort order of the FileList.
#include "collect/ordering.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

int32_t currentsortkey = 0;

namespace {

[[noreturn]] void badlinks() {
  std::fputs("bad items!\n", stderr);
  std::fflush(stderr);
  std::exit(1);
}

bool validkey(int32_t key) {
  return key >= kFilename && key <= kAuthor;
}

int clampint(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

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

bool isdateseparator(char c) {
  return c == '/' || c == '-' || c == ' ';
}

bool isspacebyte(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of the piece [s, end) read as strtol reads a number, saturating at the 32-bit
// limits so that an absurdly long piece still orders as the largest.
int32_t piecevalue(const char* s, const char* end) {
  constexpr int64_t kCap = int64_t{1} << 31;
  while (s < end && isspacebyte(*s)) ++s;
  bool negative = false;
  if (s < end && (*s == '+' || *s == '-')) {
    negative = *s == '-';
    ++s;
  }
  int64_t magnitude = 0;
  for (; s < end && *s >= '0' && *s <= '9'; ++s) {
    magnitude = magnitude * 10 + (*s - '0');
    if (magnitude > kCap) magnitude = kCap;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Major, middle and minor component of a date text: its last piece (of at most three) first.
void datecomponents(const char* text, int32_t out[3]) {
  int32_t pieces[3] = {0, 0, 0};
  int n = 0;
  const char* s = text;
  while (n < 3) {
    while (isdateseparator(*s)) ++s;
    if (*s == '\0') break;
    const char* start = s;
    while (*s != '\0' && !isdateseparator(*s)) ++s;
    pieces[n++] = piecevalue(start, s);
  }
  out[0] = out[1] = out[2] = 0;
  for (int k = 0; k < n; ++k) out[k] = pieces[n - 1 - k];
}

int comparecomponents(const int32_t x[3], const int32_t y[3]) {
  for (int k = 0; k < 2; ++k) {
    if (x[k] != y[k]) return clampint(int64_t{x[k]} - y[k]);
  }
  return clampint(int64_t{x[2]} - y[2]);
}

// Fills entries with list's entries in list order, or returns false when the links are broken:
// the walk from first meets null before count entries, an entry's prev is not the entry before
// it (null for first), or the entry at position count - 1 is not last or has a next.
bool gather(const FileList& list, FileEntry** entries) {
  FileEntry* before = nullptr;
  FileEntry* e = list.first;
  for (int32_t k = 0; k < list.count; ++k) {
    if (e == nullptr || e->prev != before) return false;
    entries[k] = e;
    before = e;
    e = e->next;
  }
  return e == nullptr && before == list.last;
}

// Ranking turns every key into an integer once: equal keys share a rank and a later key has a
// larger one. The selection sort then compares integers held in its own tree, which keeps its
// n log n steps in the cache instead of reaching into texts scattered over the heap.

// A text key: its first eight bytes packed high byte first (zeros after its end), so that most
// comparisons are one integer comparison, and the whole text in a dense copy.
struct TextKey {
  uint64_t head;
  const char* text;
  uint32_t index;
};

bool textbefore(const TextKey& a, const TextKey& b) {
  if (a.head != b.head) return a.head < b.head;
  // Equal heads with a zero last byte are two texts that end within them, so equal texts.
  if ((a.head & 0xff) == 0) return false;
  return std::strcmp(a.text + 8, b.text + 8) < 0;
}

struct DateKey {
  int32_t parts[3];
  uint32_t index;
};

bool datebefore(const DateKey& a, const DateKey& b) {
  return std::lexicographical_compare(a.parts, a.parts + 3, b.parts, b.parts + 3);
}

template <typename Key, typename Before>
void assignranks(Key* keys, size_t n, Before before, uint32_t* ranks) {
  std::sort(keys, keys + n, before);
  uint32_t rank = 0;
  ranks[keys[0].index] = 0;
  for (size_t k = 1; k < n; ++k) {
    if (before(keys[k - 1], keys[k])) ++rank;
    ranks[keys[k].index] = rank;
  }
}

// Copies s to out as compareentries sees it (without marks when stripmarks is set and s holds
// anything else), returning the byte after the copy's terminator.
char* copykeytext(const char* s, bool stripmarks, char* out) {
  const bool strip = stripmarks && hasunmarked(s);
  for (; *s != '\0'; ++s) {
    if (!strip || !ismark(*s)) *out++ = *s;
  }
  *out++ = '\0';
  return out;
}

// ranks[k] := the rank of entries[k]'s text under key. Returns false when memory runs out.
bool ranktexts(FileEntry* const* entries, size_t n, int32_t key, uint32_t* ranks) {
  size_t total = 0;
  for (size_t k = 0; k < n; ++k) total += entries[k]->text(key)->length() + 1;
  std::unique_ptr<char[]> arena(new (std::nothrow) char[total]);
  std::unique_ptr<TextKey[]> keys(new (std::nothrow) TextKey[n]);
  if (!arena || !keys) return false;
  char* out = arena.get();
  for (size_t k = 0; k < n; ++k) {
    TextKey& t = keys[k];
    t.text = out;
    out = copykeytext(entries[k]->text(key)->text, key == kDescription, out);
    t.head = 0;
    const char* s = t.text;
    for (int b = 0; b < 8; ++b) {
      t.head = t.head << 8 | static_cast<unsigned char>(*s);
      if (*s != '\0') ++s;
    }
    t.index = static_cast<uint32_t>(k);
  }
  assignranks(keys.get(), n, textbefore, ranks);
  return true;
}

// ranks[k] := the rank of entries[k]'s date. Returns false when memory runs out.
bool rankdates(FileEntry* const* entries, size_t n, uint32_t* ranks) {
  std::unique_ptr<DateKey[]> keys(new (std::nothrow) DateKey[n]);
  if (!keys) return false;
  for (size_t k = 0; k < n; ++k) {
    datecomponents(entries[k]->date.text, keys[k].parts);
    keys[k].index = static_cast<uint32_t>(k);
  }
  assignranks(keys.get(), n, datebefore, ranks);
  return true;
}

// Reorders the ranked entries as the selection sort does: for each position i the first best
// entry at or after i (strictly better replaces, so the nearest of equals wins) changes places
// with entry i. A tournament tree over positions keeps in every node the least leaf value of its
// range; a leaf value is the rank (mirrored when descending) above the position, so the least
// value is the first best entry, and a finished position drops out as kNone. Each exchange costs
// two leaf-to-root updates.
void selectionorder(FileEntry** entries, uint32_t* ranks, size_t n, bool descending, uint64_t* tree,
                    size_t leaves) {
  constexpr uint64_t kNone = UINT64_MAX;
  auto leaf = [&](size_t pos) {
    const uint32_t rank = descending ? UINT32_MAX - ranks[pos] : ranks[pos];
    return uint64_t{rank} << 32 | pos;
  };
  auto update = [&](size_t pos) {
    for (size_t k = (leaves + pos) / 2; k >= 1; k /= 2) {
      tree[k] = std::min(tree[2 * k], tree[2 * k + 1]);
    }
  };
  for (size_t k = 0; k < leaves; ++k) tree[leaves + k] = k < n ? leaf(k) : kNone;
  for (size_t k = leaves - 1; k >= 1; --k) tree[k] = std::min(tree[2 * k], tree[2 * k + 1]);
  for (size_t i = 0; i + 1 < n; ++i) {
    const size_t r = tree[1] & UINT32_MAX;
    tree[leaves + i] = kNone;
    if (r != i) {
      std::swap(entries[i], entries[r]);
      std::swap(ranks[i], ranks[r]);
      tree[leaves + r] = leaf(r);
      update(r);
    }
    update(i);
  }
}

// Exchanges the places of p and r, r lying after p, and the list ends that refer to them.
void exchange(FileList& list, FileEntry* p, FileEntry* r) {
  if (p->next == r) {
    if (r->prev != p) badlinks();
    FileEntry* before = p->prev;
    FileEntry* after = r->next;
    if (before != nullptr) before->next = r;
    if (after != nullptr) after->prev = p;
    r->prev = before;
    r->next = p;
    p->prev = r;
    p->next = after;
  } else {
    if (p->prev != nullptr) p->prev->next = r;
    if (p->next != nullptr) p->next->prev = r;
    if (r->prev != nullptr) r->prev->next = p;
    if (r->next != nullptr) r->next->prev = p;
    std::swap(p->prev, r->prev);
    std::swap(p->next, r->next);
  }
  if (list.first == p) {
    list.first = r;
  } else if (list.first == r) {
    list.first = p;
  }
  if (list.last == p) {
    list.last = r;
  } else if (list.last == r) {
    list.last = p;
  }
}

}  // namespace

int comparedates(const char* x, const char* y) {
  int32_t cx[3];
  int32_t cy[3];
  datecomponents(x, cx);
  datecomponents(y, cy);
  return comparecomponents(cx, cy);
}

int compareentries(const FileEntry* a, const FileEntry* b) {
  const int32_t key = currentsortkey;
  if (!validkey(key)) return 0;
  const char* x = a->text(key)->text;
  const char* y = b->text(key)->text;
  if (key == kDate) return comparedates(x, y);
  if (key == kDescription) return comparetexts(x, hasunmarked(x), y, hasunmarked(y));
  return comparetexts(x, false, y, false);
}

int sortentriesinplace(FileList& list, int32_t key, int32_t direction) {
  currentsortkey = key;
  if (!validkey(key)) return 0;
  for (int32_t i = 0; i < list.count; ++i) {
    FileEntry* p = list.first;
    for (int32_t k = 0; k < i && p != nullptr; ++k) p = p->next;
    if (p == nullptr) badlinks();
    FileEntry* r = p;
    int32_t seen = i + 1;
    for (FileEntry* c = p->next; c != nullptr; c = c->next) {
      // A chain longer than count would otherwise be walked without end if it loops.
      if (++seen > list.count) badlinks();
      const int v = compareentries(c, r);
      if (direction == 1 ? v > 0 : v < 0) r = c;
    }
    if (r != p) exchange(list, p, r);
  }
  return 0;
}

int FileList::sortentries(int32_t key, int32_t direction) {
  currentsortkey = key;
  if (!validkey(key) || count < 2) return 0;
  const size_t n = static_cast<size_t>(count);
  std::unique_ptr<FileEntry*[]> entries(new (std::nothrow) FileEntry*[n]);
  std::unique_ptr<uint32_t[]> ranks(new (std::nothrow) uint32_t[n]);
  if (!entries || !ranks) return sortentriesinplace(*this, key, direction);
  if (!gather(*this, entries.get())) badlinks();
  const bool ranked = key == kDate ? rankdates(entries.get(), n, ranks.get())
                                   : ranktexts(entries.get(), n, key, ranks.get());
  size_t leaves = 1;
  while (leaves < n) leaves *= 2;
  std::unique_ptr<uint64_t[]> tree(ranked ? new (std::nothrow) uint64_t[2 * leaves] : nullptr);
  if (!tree) return sortentriesinplace(*this, key, direction);
  selectionorder(entries.get(), ranks.get(), n, direction == 1, tree.get(), leaves);
  for (size_t k = 0; k < n; ++k) {
    entries[k]->prev = k > 0 ? entries[k - 1] : nullptr;
    entries[k]->next = k + 1 < n ? entries[k + 1] : nullptr;
  }
  first = entries[0];
  last = entries[n - 1];
  return 0;
}
