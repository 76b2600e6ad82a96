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

// One to one (each step is), and every bit of the result depends on every bit of h: the high
// bits are folded down before the multiply carries them up, and the product's high half is
// folded down after.
uint64_t mix(uint64_t h) {
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 32);
}

constexpr int kShardShift = 64 - std::countr_zero(WordTable::kShards);
static_assert(std::has_single_bit(WordTable::kShards));

// searchwordhash, and the word's head when it is up to eight bytes (else 0).
inline uint64_t hashword(std::string_view word, uint64_t& head) {
  // A word of up to eight bytes is its head (no folded word holds a zero byte), and the mix is
  // one to one, so such words have the same hash only if they are the same word: they are
  // compared by hash and size alone.
  if (word.size() <= 8) {
    head = wordhead(word.data(), word.size());
    return mix(head);
  }
  head = 0;
  uint64_t h = 0x9E3779B97F4A7C15ull * word.size();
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

namespace {

constexpr uint64_t kCaseless = 0x2020202020202020ull;

void store8(char* p, uint64_t v) { std::memcpy(p, &v, 8); }

}  // namespace

void WordCounter::grow() {
  // Twice the slots, in a new round so that the old marks read as free; the words move out and
  // back in their order.
  std::vector<CountedWords::Word> moving(used_);
  for (uint32_t i = 0; i < used_; ++i) moving[i] = slots_[order_[i]].word;
  mask_ = mask_ == 0 ? 255 : 2 * mask_ + 1;
  if (slots_.size() < mask_ + 1) slots_.resize(mask_ + 1);
  if (order_.size() < (mask_ + 1) / 2) order_.resize((mask_ + 1) / 2);
  if (++round_ == 0) {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    round_ = 1;
  }
  for (uint32_t i = 0; i < used_; ++i) {
    size_t at = moving[i].hash & mask_;
    while (slots_[at].round == round_) at = (at + 1) & mask_;
    slots_[at].word = moving[i];
    slots_[at].round = round_;
    order_[i] = static_cast<uint32_t>(at);
  }
}

template <typename Same, typename Keep>
inline void WordCounter::tally(uint64_t hash, uint64_t head, uint32_t size, int field, Same&& same,
                               Keep&& keep) {
  size_t at = hash & mask_;
  for (;; at = (at + 1) & mask_) {
    Slot& slot = slots_[at];
    if (slot.round != round_) break;
    // Up to eight bytes, the same hash and size are the same word (searchwordhash).
    CountedWords::Word& w = slot.word;
    if (w.hash == hash && w.size == size && (size <= 8 || same(bytes_.data() + w.where))) {
      ++w.counts[field];
      return;
    }
  }
  // Only a longer word's bytes are kept apart: a short one is its head.
  uint64_t where = head;
  if (size > 8) {
    where = bytes_.size();
    keep();
  }
  Slot& slot = slots_[at];
  slot.word = {hash, where, size, {0, 0, 0}};
  slot.word.counts[field] = 1;
  slot.round = round_;
  ++shards_[hash >> kShardShift];
  order_[used_] = static_cast<uint32_t>(at);
  if (++used_ * 2 > mask_) grow();
}

void WordCounter::addlong(const char* p, size_t size, int field) {
  // Longer words are fewer: their bytes are hashed, compared and kept eight at a time, folded
  // on the way.
  uint64_t h = 0x9E3779B97F4A7C15ull * size;
  for (size_t i = 0; i + 8 < size; i += 8) h = mix(h ^ (load8(p + i) | kCaseless));
  h = mix(h ^ (load8(p + size - 8) | kCaseless));
  tally(
      h, 0, static_cast<uint32_t>(size), field,
      [&](const char* kept) {
        for (size_t k = 0; k + 8 < size; k += 8) {
          if ((load8(p + k) | kCaseless) != load8(kept + k)) return false;
        }
        return (load8(p + size - 8) | kCaseless) == load8(kept + size - 8);
      },
      [&] {
        const size_t at = bytes_.size();
        bytes_.resize(at + size);
        char* out = bytes_.data() + at;
        for (size_t k = 0; k + 8 < size; k += 8) store8(out + k, load8(p + k) | kCaseless);
        store8(out + size - 8, load8(p + size - 8) | kCaseless);
      });
}

void WordCounter::addfolded(std::string_view word, int field) {
  uint64_t head;
  const uint64_t hash = hashword(word, head);
  tally(
      hash, head, static_cast<uint32_t>(word.size()), field,
      [&](const char* kept) { return std::equal(word.begin(), word.end(), kept); },
      [&] { bytes_.append(word); });
}

// Counting is most of the index's work before the inversion: on x86-64 it is also built for
// the processors since 2013, whose bit instructions take a word's start and end off a block's
// masks in one instruction each, and the loader picks one (not under ThreadSanitizer, as the
// body scanner's are not: its runtime is not ready when the loader makes the pick).
#if defined(__SANITIZE_THREAD__)
#define BRINDLEMAP_COUNTER_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRINDLEMAP_COUNTER_CLONES
#endif
#endif
#if !defined(BRINDLEMAP_COUNTER_CLONES) && defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define BRINDLEMAP_COUNTER_CLONES __attribute__((target_clones("arch=haswell", "default")))
#endif
#endif
#ifndef BRINDLEMAP_COUNTER_CLONES
#define BRINDLEMAP_COUNTER_CLONES
#endif

// Called only from here: clang gives the clones' pick no name that other files can call.
BRINDLEMAP_COUNTER_CLONES void WordCounter::addtext(std::string_view text, int field) {
  if (mask_ == 0) grow();
  // The table as locals, so that they stay in registers; written back and read again around
  // anything else that changes them.
  Slot* slots;
  size_t mask;
  uint32_t round;
  uint32_t* order;
  uint32_t used;
  auto load = [&] {
    slots = slots_.data();
    mask = mask_;
    round = round_;
    order = order_.data();
    used = used_;
  };
  load();
  const size_t n = splitwords(
      text,
      [&](const char* p, size_t size) __attribute__((always_inline)) {
        if (size > 8) {
          used_ = used;
          addlong(p, size, field);
          load();
          return;
        }
        // Folded in registers (an ASCII letter or digit | 0x20 is its folded byte) and hashed
        // as searchwordhash does the folded word.
        const uint64_t head = (load8(p) | kCaseless) & (~uint64_t(0) >> (64 - 8 * size));
        const uint64_t hash = mix(head);
        const uint32_t length = static_cast<uint32_t>(size);
        size_t at = hash & mask;
        for (;; at = (at + 1) & mask) {
          Slot& slot = slots[at];
          if (slot.round != round) break;
          // The same hash and size are the same word (searchwordhash).
          if (slot.word.hash == hash && slot.word.size == length) {
            ++slot.word.counts[field];
            return;
          }
        }
        Slot& slot = slots[at];
        slot.word = {hash, head, length, {0, 0, 0}};
        slot.word.counts[field] = 1;
        slot.round = round;
        ++shards_[hash >> kShardShift];
        order[used] = static_cast<uint32_t>(at);
        if (++used * 2 > mask) {
          used_ = used;
          grow();
          load();
        }
      },
      [&](std::string_view word) {
        used_ = used;
        addfolded(word, field);
        load();
      });
  used_ = used;
  uint16_t& length = lengths_[field];
  length = static_cast<uint16_t>(std::min<size_t>(length + n, 0xFFFF));
}

void WordCounter::add(std::string_view text, int field) { addtext(text, field); }

CountedWords WordCounter::finish() {
  static_assert(kShards == WordTable::kShards);
  // The words by shard, so that each shard of the table finds its own at once, and the longer
  // words' bytes in the same order, so that a range of shards reads one stretch of each.
  CountedWords done;
  done.shards.resize(WordTable::kShards + 1);
  std::array<uint32_t, WordTable::kShards> at;
  uint32_t sum = 0;
  for (size_t s = 0; s < WordTable::kShards; ++s) {
    done.shards[s] = at[s] = sum;
    sum += shards_[s];
    shards_[s] = 0;
  }
  done.shards[WordTable::kShards] = sum;
  done.words.resize(used_);
  for (uint32_t i = 0; i < used_; ++i) {
    const CountedWords::Word& w = slots_[order_[i]].word;
    done.words[at[w.hash >> kShardShift]++] = w;
  }
  if (!bytes_.empty()) {
    done.bytes.resize(bytes_.size());
    size_t to = 0;
    for (CountedWords::Word& w : done.words) {
      if (w.size <= 8) continue;
      std::memcpy(done.bytes.data() + to, bytes_.data() + w.where, w.size);
      w.where = to;
      to += w.size;
    }
  }
  std::copy(std::begin(lengths_), std::end(lengths_), done.lengths);
  std::fill(std::begin(lengths_), std::end(lengths_), 0);
  // The next document's table as large as this one's words need: documents of one folder are
  // alike, and a table no larger than needed stays in the cache.
  size_t slots = 256;
  while (slots <= 2 * size_t(used_)) slots *= 2;
  mask_ = slots - 1;
  if (slots_.size() < slots) slots_.resize(slots);
  if (order_.size() < slots / 2) order_.resize(slots / 2);
  used_ = 0;
  bytes_.clear();
  if (++round_ == 0) {
    // Once in four billion rounds every slot is marked free again.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    round_ = 1;
  }
  return done;
}

void WordTable::add(size_t shard, uint32_t doc, const CountedWords& words) {
  Shard& s = shards_[shard];
  const CountedWords::Word* first = words.words.data() + words.shards[shard];
  const CountedWords::Word* const end = words.words.data() + words.shards[shard + 1];
  // Room for every word first, so that the slots stay where they are while a batch is added.
  while ((s.terms.size() + (end - first)) * 2 > s.slots.size()) {
    std::vector<Slot> slots(s.slots.empty() ? 1024 : s.slots.size() * 2);
    const size_t mask = slots.size() - 1;
    for (uint32_t t = 0; t < s.terms.size(); ++t) {
      size_t at = s.terms[t].hash & mask;
      while (slots[at].term != 0) at = (at + 1) & mask;
      slots[at] = {t + 1, static_cast<uint32_t>(s.terms[t].hash)};
    }
    s.slots.swap(slots);
  }
  const size_t mask = s.slots.size() - 1;
  // A batch of words at a time, in steps that each ask for what the next reads (its slot, its
  // term, its postings' end): the table is far larger than a cache, and a word at a time would
  // wait for each of those in turn.
  constexpr size_t kBatch = 32;
  uint32_t terms[kBatch];
  for (; first != end;) {
    const size_t n = std::min<size_t>(kBatch, end - first);
    for (size_t i = 0; i < n; ++i) __builtin_prefetch(&s.slots[first[i].hash & mask]);
    for (size_t i = 0; i < n; ++i) {
      const Slot& slot = s.slots[first[i].hash & mask];
      if (slot.term != 0) __builtin_prefetch(&s.terms[slot.term - 1]);
    }
    for (size_t i = 0; i < n; ++i) {
      const CountedWords::Word* it = first + i;
      // A short word is its head; a longer one is read from its bytes.
      const char* word = it->size <= 8 ? nullptr : words.bytes.data() + it->where;
      const uint64_t head = it->size <= 8 ? it->where : load8(word);
      const uint32_t low = static_cast<uint32_t>(it->hash);
      size_t at = it->hash & mask;
      uint32_t found = UINT32_MAX;
      for (; s.slots[at].term != 0; at = (at + 1) & mask) {
        if (s.slots[at].hash != low) continue;
        const uint32_t t = s.slots[at].term - 1;
        const Hot& term = s.terms[t];
        // Up to eight bytes, the same hash and size are the same word (searchwordhash).
        if (term.hash == it->hash && term.size == it->size &&
            (it->size <= 8 || (term.head == head && same(s.words[t], word, it->size)))) {
          found = t;
          break;
        }
      }
      if (found == UINT32_MAX) {
        found = static_cast<uint32_t>(s.terms.size());
        s.slots[at] = {found + 1, low};
        Hot& term = s.terms.emplace_back();
        term.hash = it->hash;
        term.head = head;
        term.size = it->size;
        s.words.emplace_back(words.text(*it));
      }
      terms[i] = found;
      const Hot& term = s.terms[found];
      __builtin_prefetch(term.data + term.used, 1);
    }
    for (size_t i = 0; i < n; ++i) {
      Hot* term = &s.terms[terms[i]];
      // At most five bytes each for the step and the three counts, written in place.
      if (term->capacity - term->used < 20) term->grow();
      char* out = term->data + term->used;
      char* last = out + putvarint(out, doc - term->last);
      const uint32_t (&counts)[3] = first[i].counts;
      if ((counts[0] | counts[1] | counts[2]) < 0x80) {
        // Mostly: each count a byte.
        for (uint32_t c : counts) *last++ = static_cast<char>(c);
      } else {
        for (uint32_t c : counts) last += putvarint(last, c);
      }
      term->used += static_cast<uint32_t>(last - out);
      term->last = doc;
      ++term->count;
    }
    first += n;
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
