// The search index's words: each document's words folded and counted apart (on any thread),
// then added to one table of every word's postings, a shard at a time on several threads.
//
// Calling sequence: each thread that counts has its own WordCounter; for a document it calls
// add() for every field's text, then finish(), which hands back the document's CountedWords.
// The CountedWords of documents are added to a WordTable in the order of the documents'
// numbers: for each document, add(shard, doc, words) once for every shard; calls for different
// shards may run at once on different threads, calls for one shard one after another.
// sorted() hands out the table's terms in word order for writing.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemap {

static_assert(std::endian::native == std::endian::little, "a short word is read from its number");

// A document's distinct words, each with its count in the three fields (title, headings, text).
struct CountedWords {
  struct Word {
    uint64_t hash;
    // A word of up to eight bytes is here itself, first byte lowest, zeros after it; a longer
    // one's bytes are at this place in bytes.
    uint64_t where;
    uint32_t size;
    uint32_t counts[3];
  };
  std::vector<Word> words;  // by shard of the table (the hash's top bits)
  std::string bytes;        // the longer words', in the order of words
  // The folded word; valid while w and bytes are.
  std::string_view text(const Word& w) const {
    return w.size <= 8 ? std::string_view(reinterpret_cast<const char*>(&w.where), w.size)
                       : std::string_view(bytes).substr(w.where, w.size);
  }
  uint16_t lengths[3] = {};  // words per field, at most 0xFFFF
  std::vector<uint32_t> shards;  // where each shard's words begin in words, then the end
};

// The hash that places a folded word in a counter's and in the table's slots.
uint64_t searchwordhash(std::string_view word);

// Counts one document's words at a time. Not shared between threads.
class WordCounter {
 public:
  // Folds text's words and counts them in field (0 title, 1 headings, 2 text) of the document
  // being counted; the field's length grows by the number of words, up to 0xFFFF.
  void add(std::string_view text, int field);
  // Returns the document's words and starts the next document.
  CountedWords finish();

 private:
  // A word in the slot its hash gives, so that a probe that finds it counts it there.
  struct Slot {
    CountedWords::Word word;
    uint32_t round = 0;  // the slot is taken while this is round_
  };
  // Counts a folded word of hash and size (head its bytes when up to eight, else 0) in field;
  // same(kept) tells whether a longer word is the one whose folded bytes are at kept, keep()
  // appends its folded bytes to bytes_.
  void addtext(std::string_view text, int field);  // add()'s work
  template <typename Same, typename Keep>
  void tally(uint64_t hash, uint64_t head, uint32_t size, int field, Same&& same, Keep&& keep);
  // Counts a word of more than eight ASCII letters and digits at p, folding it.
  void addlong(const char* p, size_t size, int field);
  // Counts a word folded already.
  void addfolded(std::string_view word, int field);
  // Twice the slots, with room in order_ for as many words as they take.
  void grow();
  static constexpr size_t kShards = 32;  // WordTable's (checked where both are known)
  // The slots of the document's words in the order they came: the first used_, then room for
  // as many as the slots take.
  std::vector<uint32_t> order_;
  uint32_t used_ = 0;
  std::string bytes_;  // the longer words' folded bytes
  uint16_t lengths_[3] = {};
  std::array<uint32_t, kShards> shards_{};  // words in each shard
  std::vector<Slot> slots_;  // open addressing by hash; a document uses the first mask_ + 1
  size_t mask_ = 0;          // a power of two less one, sized to the document before
  uint32_t round_ = 1;       // a new one for each document and each growth
};

// Every word of the index with its postings.
class WordTable {
 public:
  // Shards are the top bits of a word's hash: enough for every thread to have some, few
  // enough that a document's words of one shard lie together.
  static constexpr size_t kShards = 32;
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  // A word and its postings as sorted() hands them out.
  struct Term {
    std::string word;
    // Per document, in the order they were added: the step from the document before (from 0
    // for the first) as a varint of seven bits a byte, then the three counts as varints.
    std::unique_ptr<char, Free> data;
    size_t size = 0;
    uint32_t count = 0;  // documents added
    std::string_view bytes() const { return {data.get(), size}; }
  };

  // Adds the postings of those of words that fall into shard, as document doc (at least every
  // document added before).
  void add(size_t shard, uint32_t doc, const CountedWords& words);
  // Hints that add(shard, ..., words) comes soon: where its words of shard lie (call two
  // documents ahead), and those words (one ahead). Each document's words lie apart, so the
  // memory would otherwise be asked only when add() reads them.
  static void expectshard(size_t shard, const CountedWords& words) {
    __builtin_prefetch(words.shards.data() + shard);
  }
  static void expectwords(size_t shard, const CountedWords& words) {
    const char* from = reinterpret_cast<const char*>(words.words.data() + words.shards[shard]);
    const char* to = reinterpret_cast<const char*>(words.words.data() + words.shards[shard + 1]);
    for (; from < to; from += 64) __builtin_prefetch(from);
  }
  // Every term, in order of the word's bytes; leaves the table empty.
  std::vector<Term> sorted();
  // Drops every term.
  void clear();
  WordTable() = default;
  WordTable(const WordTable&) = delete;
  WordTable& operator=(const WordTable&) = delete;
  ~WordTable() { clear(); }

 private:
  // What adding a posting reads, in one cache line; the word itself only for a word longer
  // than its head, so it is kept apart (words, by the same index).
  struct alignas(64) Hot {
    char* data = nullptr;  // Term::data, owned (freed by clear() unless handed out)
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint64_t hash = 0;
    uint64_t head = 0;   // the word's first eight bytes (zeros after a shorter one)
    uint32_t last = 0;   // the document last added
    uint32_t count = 0;  // documents added
    uint32_t size = 0;   // the word's
    void grow();  // room for a posting more, at least
  };
  static_assert(sizeof(Hot) == 64);
  struct Slot {
    uint32_t term = 0;  // 1 + the term's index, 0 free
    uint32_t hash = 0;  // the term's hash's low bits, so that probing reads no term
  };
  struct Shard {
    std::vector<Slot> slots;  // a power of two in size
    std::vector<Hot> terms;
    std::vector<std::string> words;
  };
  std::array<Shard, kShards> shards_;
};

}  // namespace brindlemap
