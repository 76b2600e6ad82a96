// Counting a document's words in a small table of its own, and the index's table of every
// word's postings, split by hash so that shards fill on several threads without a lock.
#include "output/searchwords.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "text/wordfold.h"

namespace brindlemap {

namespace {

// Writes n as a varint of seven bits a byte at out; returns the bytes written (at most 5).
size_t putvarint(char* out, uint32_t n) {
  size_t i = 0;
  for (; n >= 0x80; n >>= 7) out[i++] = static_cast<char>(0x80 | (n & 0x7F));
  out[i++] = static_cast<char>(n);
  return i;
}

// The eight bytes at p as a number, first byte lowest.
uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint32_t load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A word's first eight bytes as a number, first byte lowest, zeros after a shorter word's.
// Read as overlapping loads rather than a byte at a time (a loop of a length the branch
// predictor cannot know): the bytes that two loads share are the same, so or-ing them is exact.
uint64_t wordhead(const char* word, size_t size) {
  if (size >= 8) return load8(word);
  if (size >= 4) return load4(word) | (uint64_t(load4(word + size - 4)) << (8 * (size - 4)));
  if (size == 0) return 0;
  const auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(word[i])) << (8 * i); };
  return byte(0) | byte(size / 2) | byte(size - 1);
}

// Byte by byte: words are short, shorter than a call to memcmp is worth.
bool same(const std::string& a, const char* b, size_t n) {
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

uint64_t mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 29;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 32;
  return h;
}

constexpr int kShardShift = 64 - std::countr_zero(WordTable::kShards);
static_assert(std::has_single_bit(WordTable::kShards));

// searchwordhash, and the word's head when it is up to eight bytes (else 0).
inline uint64_t hashword(std::string_view word, uint64_t& head) {
  // A word of up to eight bytes is its head and its size, and the mix is one to one, so words
  // of one size have the same hash only if they are the same word: such words are compared by
  // hash and size alone.
  const uint64_t seed = 0x9E3779B97F4A7C15ull * (word.size() + 1);
  if (word.size() <= 8) {
    head = wordhead(word.data(), word.size());
    return mix(seed ^ head);
  }
  head = 0;
  uint64_t h = seed;
  size_t i = 0;
  for (; i + 8 < word.size(); i += 8) h = mix(h ^ load8(word.data() + i));
  // The last eight bytes, overlapping the ones before when the size is not a multiple of eight.
  return mix(h ^ load8(word.data() + word.size() - 8));
}

}  // namespace

uint64_t searchwordhash(std::string_view word) {
  uint64_t head;
  return hashword(word, head);
}

void WordCounter::grow() {
  std::vector<Slot> slots(slots_.empty() ? 256 : slots_.size() * 2);
  const size_t mask = slots.size() - 1;
  for (uint32_t w = 0; w < current_.words.size(); ++w) {
    size_t at = current_.words[w].hash & mask;
    while (slots[at].round == round_) at = (at + 1) & mask;
    slots[at] = {round_, w};
  }
  slots_.swap(slots);
}

void WordCounter::add(std::string_view text, int field) {
  if (slots_.empty()) grow();
  const size_t n = foldwords(text, [&](std::string_view word) {
    uint64_t head;
    const uint64_t hash = hashword(word, head);
    const uint32_t size = static_cast<uint32_t>(word.size());
    size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.round != round_) break;
      CountedWords::Word& w = current_.words[slot.word];
      if (w.hash == hash && w.size == size &&
          (size <= 8 || std::equal(word.begin(), word.end(), current_.bytes.data() + w.where))) {
        ++w.counts[field];
        return;
      }
    }
    const uint32_t index = static_cast<uint32_t>(current_.words.size());
    // Only a longer word's bytes are kept apart: a short one is its head.
    current_.words.push_back({hash, size <= 8 ? head : current_.bytes.size(), size, {0, 0, 0}});
    current_.words.back().counts[field] = 1;
    if (size > 8) current_.bytes.append(word);
    if (current_.words.size() * 2 > slots_.size()) {
      grow();
    } else {
      slots_[at] = {round_, index};
    }
  });
  uint16_t& length = current_.lengths[field];
  length = static_cast<uint16_t>(std::min<size_t>(length + n, 0xFFFF));
}

CountedWords WordCounter::finish() {
  // The words by shard, so that each shard of the table finds its own at once.
  const size_t n = current_.words.size();
  current_.shards.assign(WordTable::kShards + 1, 0);
  for (const CountedWords::Word& w : current_.words) {
    ++current_.shards[(w.hash >> kShardShift) + 1];
  }
  for (size_t s = 1; s <= WordTable::kShards; ++s) current_.shards[s] += current_.shards[s - 1];
  sorting_.resize(n);
  std::vector<uint32_t> at(current_.shards.begin(), current_.shards.end() - 1);
  for (const CountedWords::Word& w : current_.words) sorting_[at[w.hash >> kShardShift]++] = w;
  // The next document's vectors start as large as this one's.
  CountedWords done;
  done.words.assign(sorting_.begin(), sorting_.end());
  // The bytes in the same order, so that a range of shards reads one stretch of each.
  done.bytes.resize(current_.bytes.size());
  size_t to = 0;
  for (CountedWords::Word& w : done.words) {
    if (w.size <= 8) continue;
    std::memcpy(done.bytes.data() + to, current_.bytes.data() + w.where, w.size);
    w.where = to;
    to += w.size;
  }
  std::copy(std::begin(current_.lengths), std::end(current_.lengths), done.lengths);
  done.shards.swap(current_.shards);
  current_.words.clear();
  current_.bytes.clear();
  std::fill(std::begin(current_.lengths), std::end(current_.lengths), 0);
  if (++round_ == 0) {
    // Once in four billion documents every slot is marked free again.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    round_ = 1;
  }
  return done;
}

void WordTable::add(size_t shard, uint32_t doc, const CountedWords& words) {
  Shard& s = shards_[shard];
  const CountedWords::Word* it = words.words.data() + words.shards[shard];
  const CountedWords::Word* end = words.words.data() + words.shards[shard + 1];
  for (; it != end; ++it) {
    // A short word is its head; a longer one is read from its bytes.
    const char* word = it->size <= 8 ? nullptr : words.bytes.data() + it->where;
    if ((s.terms.size() + 1) * 2 > s.slots.size()) {
      std::vector<Slot> slots(s.slots.empty() ? 1024 : s.slots.size() * 2);
      const size_t mask = slots.size() - 1;
      for (uint32_t t = 0; t < s.terms.size(); ++t) {
        size_t at = s.terms[t].hash & mask;
        while (slots[at].term != 0) at = (at + 1) & mask;
        slots[at] = {t + 1, static_cast<uint32_t>(s.terms[t].hash)};
      }
      s.slots.swap(slots);
    }
    const uint64_t head = it->size <= 8 ? it->where : load8(word);
    const uint32_t low = static_cast<uint32_t>(it->hash);
    const size_t mask = s.slots.size() - 1;
    size_t at = it->hash & mask;
    Hot* term = nullptr;
    for (; s.slots[at].term != 0; at = (at + 1) & mask) {
      if (s.slots[at].hash != low) continue;
      Hot& t = s.terms[s.slots[at].term - 1];
      // Up to eight bytes, the same hash and size are the same word (searchwordhash).
      if (t.hash == it->hash && t.size == it->size &&
          (it->size <= 8 ||
           (t.head == head && same(s.words[s.slots[at].term - 1], word, it->size)))) {
        term = &t;
        break;
      }
    }
    if (term == nullptr) {
      s.slots[at] = {static_cast<uint32_t>(s.terms.size() + 1), low};
      term = &s.terms.emplace_back();
      term->hash = it->hash;
      term->head = head;
      term->size = it->size;
      s.words.emplace_back(words.text(*it));
    }
    // At most five bytes each for the step and the three counts, written in place.
    if (term->capacity - term->used < 20) term->grow();
    char* out = term->data + term->used;
    char* end = out + putvarint(out, doc - term->last);
    for (uint32_t c : it->counts) end += putvarint(end, c);
    term->used += static_cast<uint32_t>(end - out);
    term->last = doc;
    ++term->count;
  }
}

std::vector<WordTable::Term> WordTable::sorted() {
  std::vector<std::pair<std::string_view, Hot*>> order;
  for (Shard& s : shards_) {
    for (size_t t = 0; t < s.terms.size(); ++t) order.emplace_back(s.words[t], &s.terms[t]);
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Term> out(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    out[i].word = order[i].first;
    out[i].data.reset(std::exchange(order[i].second->data, nullptr));
    out[i].size = order[i].second->used;
    out[i].count = order[i].second->count;
  }
  clear();
  return out;
}

void WordTable::Hot::grow() {
  // Doubling, from enough for a few postings: most words are in few documents.
  const size_t more = capacity == 0 ? 32 : size_t(capacity) * 2;
  if (more > UINT32_MAX) throw std::length_error("search postings");
  char* grown = static_cast<char*>(std::realloc(data, more));
  if (grown == nullptr) throw std::bad_alloc();
  data = grown;
  capacity = static_cast<uint32_t>(more);
}

void WordTable::clear() {
  for (Shard& s : shards_) {
    for (Hot& t : s.terms) std::free(t.data);
    s = Shard();
  }
}

}  // namespace brindlemap
