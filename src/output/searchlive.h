// What a search index kept for updates holds beside its documents (searchindex.cpp fills it at
// the whole write, searchupdate.cpp changes it): shared by those two files only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "output/searchindex.h"

namespace brindlemap {

// A word's list of documents as a word piece holds it, from its (document, score) pairs in
// document order: its best kMostPostings when it has more (marked '~'). Reorders scored.
std::string searchlist(std::vector<std::pair<uint32_t, uint32_t>>& scored);

struct SearchIndex::Live {
  bool written = false;  // once the whole write is done, adds are updates
  // The whole write's statistics, which the scores of documents added since use.
  size_t documents = 0;
  size_t originals = 0;
  double average[2][3] = {};
  std::vector<std::string> firsts;  // each word piece's first word
  // By word number: its idf, its documents and scores in document order (every one), its list
  // as last written ("" when it has none), its word piece, and its text.
  std::vector<double> idf;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> scored;
  std::vector<std::string> lists;
  std::vector<uint32_t> pieceof;
  std::vector<const std::string*> wordof;
  std::vector<std::vector<uint32_t>> pieces;  // by piece: its words in their order
  // By document: its words; whether it holds nothing (a number left over).
  std::vector<std::vector<uint32_t>> docwords;
  std::vector<uint8_t> dead;
  size_t deadcount = 0;
  // Folders by path, and each one's documents in order.
  std::unordered_map<std::string, uint32_t> folders;
  std::vector<std::vector<uint32_t>> folderdocs;
  // The numbers a folder being replaced had, given out again in order; then new ones.
  std::vector<uint32_t> reuse;
  size_t reuseat = 0;
  uint32_t folder = 0;  // the folder being added
  // Counts of the documents added since the write, to score once their folder is in:
  // document, word, a count per field.
  std::vector<std::array<uint32_t, 5>> counts;
  std::vector<uint32_t> added;  // documents added since the write
  // What the next write puts: words whose lists may have changed, display pieces.
  std::set<uint32_t> dirtywords;
  std::set<size_t> dirtydisplays;
  // The pieces updates replaced ("w3", "d17") and the update that wrote each last.
  std::map<std::string, uint32_t> revised;
  uint32_t revision = 0;
};

}  // namespace brindlemap
