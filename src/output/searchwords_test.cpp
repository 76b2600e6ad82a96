// Tests for counting a document's words and for the table of every word's postings, against a
// plain model of both.
#include "output/searchwords.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <map>
#include <string>
#include <vector>

#include "text/fanout.h"
#include "text/wordfold.h"

using namespace brindlemap;

namespace {

void appendvarint(std::string& out, uint32_t n) {
  for (; n >= 0x80; n >>= 7) out += static_cast<char>(0x80 | (n & 0x7F));
  out += static_cast<char>(n);
}

// Document d's three fields: words drawn from a vocabulary big enough to grow every table, with
// capitals and accents that fold onto other spellings of the same word.
std::vector<std::string> fields(size_t d) {
  std::vector<std::string> out(3);
  uint32_t seed = static_cast<uint32_t>(d) * 2654435761u + 1;
  for (int f = 0; f < 3; ++f) {
    const size_t words = f == 2 ? 40 + d % 300 : d % 4;
    for (size_t i = 0; i < words; ++i) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t rank = (seed >> 8) % (1 + (seed >> 20) % 20000);
      // "École", "ECOLE" and "ecole" are one word; so are "Internationalization" and
      // "INTERNATIONALIZATION", longer than the eight bytes a short word is kept in.
      out[f] += rank % 7 == 0    ? "\xc3\x89" "cole"
                : rank % 11 == 0 ? "ECOLE"
                : rank % 13 == 0 ? (rank % 2 ? "Internationalization" : "INTERNATIONALIZATION")
                : rank % 17 == 0 ? "Ab" "\xc3\xa9" "cdefghij"
                                 : "w";
      out[f] += std::to_string(rank % 7 == 0 || rank % 11 == 0 || rank % 13 == 0 ? rank % 50 : rank);
      // Some texts end with a word.
      if (i + 1 < words || d % 3 != 0) out[f] += i % 5 == 0 ? ", " : " ";
    }
  }
  return out;
}

TEST(SearchWords, PostingsMatchAPlainModel) {
  constexpr size_t kDocuments = 3000;
  std::vector<CountedWords> counted(kDocuments);
  WordCounter counter;
  for (size_t d = 0; d < kDocuments; ++d) {
    const std::vector<std::string> texts = fields(d);
    for (int f = 0; f < 3; ++f) counter.add(texts[f], f);
    counted[d] = counter.finish();
  }
  // The model: per word, per document, the counts of each field, straight from the folds.
  std::map<std::string, std::map<uint32_t, std::array<uint32_t, 3>>> model;
  for (size_t d = 0; d < kDocuments; ++d) {
    const std::vector<std::string> texts = fields(d);
    for (int f = 0; f < 3; ++f) {
      const size_t n = foldwords(texts[f], [&](std::string_view w) {
        ++model[std::string(w)][static_cast<uint32_t>(d)][f];
      });
      ASSERT_EQ(counted[d].lengths[f], n);
    }
    const CountedWords& c = counted[d];
    ASSERT_EQ(c.shards.size(), WordTable::kShards + 1);
    ASSERT_EQ(c.shards.back(), c.words.size());
    for (size_t s = 0; s < WordTable::kShards; ++s) {
      for (size_t w = c.shards[s]; w < c.shards[s + 1]; ++w) {
        ASSERT_EQ(c.words[w].hash >> (64 - std::countr_zero(WordTable::kShards)), s);
      }
    }
  }
  WordTable table;
  // Documents numbered with gaps (a page's entries in between), the shards on four threads.
  foreachindex(WordTable::kShards, 4, [&](size_t shard) {
    for (size_t d = 0; d < kDocuments; ++d) {
      table.add(shard, static_cast<uint32_t>(3 * d), counted[d]);
    }
  });
  const std::vector<WordTable::Term> terms = table.sorted();
  ASSERT_EQ(terms.size(), model.size());
  size_t i = 0;
  for (const auto& [word, docs] : model) {
    SCOPED_TRACE(word);
    const WordTable::Term& t = terms[i++];
    ASSERT_EQ(t.word, word);
    std::string bytes;
    uint32_t last = 0;
    for (const auto& [d, c] : docs) {
      appendvarint(bytes, 3 * d - last);
      last = 3 * d;
      for (uint32_t n : c) appendvarint(bytes, n);
    }
    EXPECT_EQ(t.bytes(), bytes);
    EXPECT_EQ(t.count, docs.size());
  }
  EXPECT_TRUE(table.sorted().empty());
}

TEST(SearchWords, LengthsStopAtTheTopAndEachDocumentStartsAfresh) {
  WordCounter counter;
  std::string many;
  for (int i = 0; i < 70000; ++i) many += "a ";
  counter.add(many, 2);
  counter.add("b", 2);
  CountedWords first = counter.finish();
  EXPECT_EQ(first.lengths[2], 0xFFFF);
  ASSERT_EQ(first.words.size(), 2u);
  counter.add("A a", 0);
  CountedWords second = counter.finish();
  ASSERT_EQ(second.words.size(), 1u);
  EXPECT_EQ(second.words[0].counts[0], 2u);
  EXPECT_EQ(second.words[0].counts[2], 0u);
  EXPECT_EQ(second.lengths[0], 2u);
  EXPECT_EQ(second.lengths[2], 0u);
}

}  // namespace
