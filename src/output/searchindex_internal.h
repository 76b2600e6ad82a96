// What a search index kept for updates holds beside its documents: searchwrite.cpp fills it at
// the whole write, searchupdate.cpp changes it, searchindex.cpp numbers what is added to it.
// Shared by those three files only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "output/searchencode.h"
#include "output/searchindex.h"

namespace brindlemap {

// A word's list as a word piece holds it, from its (document, level) pairs: its best
// kMostPostings when it has more. Reorders scored.
std::string searchlist(std::vector<std::pair<uint32_t, uint32_t>>& scored);

// The order in which a common word's list keeps its best (document, level) pairs: the higher
// level first, then the lower document number.
inline bool searchbetter(const std::pair<uint32_t, uint32_t>& a,
                         const std::pair<uint32_t, uint32_t>& b) {
  return a.second != b.second ? a.second > b.second : a.first < b.first;
}

// Whether an entry's counts of a word (title, its page's title, id) say that the entry names
// it: its id holds it, as a word or run together with others ("datetime.date" names datetime,
// "all_fs_filehandlereadfileoptions" readfile; a book index's "ientry-id10216" names nothing
// its text mentions).
inline bool entrynames(const uint32_t (&counts)[3]) { return counts[2] != 0; }

// The scores' weights: BM25's k1 and b; a title word, a heading's (against a mention in the
// text), the page's file name's last word and whole name, a page's entries, the entries whose
// ids name a word; the scale on which 1 is the least score that counts.
inline constexpr double kK1 = 1.2;
inline constexpr double kB = 0.75;
inline constexpr double kTitleWeight = 3.0;
inline constexpr double kHeadingWeight = 2.0;
inline constexpr double kStemWeight = 1.5;
inline constexpr double kNameWeight = 1.5;
inline constexpr double kEntryWeight = 0.3;
inline constexpr double kDefinesWeight = 0.5;
inline constexpr double kScale = 16.0;

// Inline: it runs for every posting of the whole write.
inline uint32_t SearchIndex::level(double idf, const uint32_t (&c)[3], double titlenorm,
                                   double bodynorm, bool page, bool stem, bool name,
                                   double entries, uint32_t defines) {
  auto saturated = [](double tf, double norm) {
    if (tf == 0) return 0.0;
    return tf * (kK1 + 1) / (tf + norm);
  };
  const double title = saturated(c[0], titlenorm);
  const double body = page ? saturated(c[2] + kHeadingWeight * c[1], bodynorm)
                           : saturated(c[1], bodynorm);
  // A word that names the page counts more: its file name's last word, and more when that
  // word is the file's whole name (asyncio.html before asyncio-dev.html, plpgsql.html before
  // plpgsql-implementation.html), a title word of a page that defines many entries (the
  // reference page of what its title names, before a tutorial of the same title), and a word
  // in the names of many of its entries (the page that defines datetime.date, datetime.time,
  // ... is the one about datetime).
  double named = 0;
  if (page && stem) named += kStemWeight;
  if (page && name) named += kNameWeight;
  if (page && c[0] != 0) named += entries;
  if (page && defines != 0) named += kDefinesWeight * std::log2(1.0 + defines);
  return searchlevel(idf * (body + kTitleWeight * title + named) * kScale);
}

// A digest of a text: of a piece's, which names its file; of a word's, which decides whether a
// word piece ends after it.
uint64_t searchtextdigest(std::string_view text);

// The part of a piece's file name that its text gives: kSearchNameSize letters and digits.
std::string searchpiecedigest(std::string_view text);
// A piece's file name in the piece directory from its kind ('w' or 'd'), number and digest.
inline std::string searchpiecefile(char kind, size_t number, std::string_view digest) {
  std::string name(1, kind);
  name.append(std::to_string(number)).append(".").append(digest).append(".js");
  return name;
}

// FNV-1a, 64 bits.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;  // a separator, so ("ab","c") differs from ("a","bc")
  }
};

struct SearchIndex::Live {
  bool written = false;  // once the whole write is done, adds are updates
  // The whole write's statistics, which the scores of documents added since use.
  size_t documents = 0;  // numbers given out when last written
  size_t originals = 0;
  double average[2][3] = {};
  std::vector<std::string> firsts;  // where each word piece begins
  // By word number (the whole write's order, then words that came since): its text, idf, its
  // documents and levels in document order (every one), its list as last written ("" when it
  // has none), its word piece.
  std::vector<std::string> words;
  std::unordered_map<std::string, uint32_t> numbers;
  std::vector<double> idf;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> scored;
  std::vector<std::string> lists;
  std::vector<uint32_t> pieceof;
  std::vector<std::vector<uint32_t>> pieces;  // by piece: its words in their order
  // By folder number: its documents in order; folders by path.
  std::vector<std::vector<uint32_t>> folderdocs;
  std::unordered_map<std::string, uint32_t> folders;
  std::vector<uint8_t> dead;  // by document: a number left over, holding nothing
  size_t deadcount = 0;
  std::vector<uint32_t> reuse;  // the numbers the folder being replaced had
  // What the folder being replaced lost, by word: its pairs as they were, in document order, to
  // tell the words whose lists its new documents give back unchanged.
  std::unordered_map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> lost;
  // For each word whose written list holds only its best kMostPostings (known once an update
  // cut it): the worst pair kept; and the words whose best pairs changed since it was cut.
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> cuts;
  std::unordered_set<uint32_t> recut;
  // Marks word's list changed by pairs gone from it (fresh false) or come into it.
  void touch(uint32_t word, const std::vector<std::pair<uint32_t, uint32_t>>& pairs, bool fresh);
  // Every word that lost pairs and got none back is changed.
  void settlelost();
  // Folders added since the last write, by path, whose documents are not yet taken in.
  std::vector<std::pair<std::string, std::shared_ptr<std::vector<Pending>>>> queued;
  // What the next write puts: words whose lists may have changed, display pieces.
  std::set<uint32_t> dirtywords;
  std::set<size_t> dirtydisplays;
};

}  // namespace brindlemap
