// The search index of a tree: every word of every listed document's title, headings and text,
// and the headings and definition terms with an id as entries of their own, written as scripts
// the modern pages' search box loads only as a query needs them (scripts, not JSON, so that
// they load from disk).
//
// Calling sequence: a tree run makes one SearchIndex; each directory's modern page adds its
// folder and documents (addlisting) while it is written: their words are folded and counted
// there and only compact postings and a short display record stay, never a whole body text.
// After the last page, write() ranks every posting and hands out the files one at a time.
//
// The files, all scripts that call brindlemapSearchIndex(...) when loaded:
//   search-index.js          the root: kSearchIndexMark, the pieces' first words, the counts;
//   search-index/TAG.wN.js   piece N of the words, in order of their folded bytes: each word
//                            with its documents and their scores (see searchindex.cpp);
//   search-index/TAG.dN.js   display data of documents N*kDisplayDocuments on: title, link,
//                            folder, text to cut a snippet from, kind and page of an entry.
// TAG names the run's files, so a page that loaded the old root never mixes in new pieces.
//
// Kept for updates (a watch: keepforupdates() before the first add), the index writes itself
// whole once, then after each change only the pieces that changed, each under a name of its
// own (TAG.wN.rR.js, TAG.dN.rR.js, R the update's number, listed in the root's "revised"), so
// that here too an old root never meets a new piece. Between whole writes a changed document
// keeps its number (its folder's numbers are reused, more go at the end, numbers left over
// hold nothing), and scores use the counts and lengths of the last whole write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "collect/filelist.h"

namespace brindlemap {

// The root's file name, in the tree's start directory; every page refers to it there.
inline constexpr const char kSearchIndexName[] = "search-index.js";
// The directory of the pieces, beside the root.
inline constexpr const char kSearchPieceDir[] = "search-index";
// The first line of the root: what a run checks before it replaces a file of that name.
inline constexpr const char kSearchIndexMark[] = "/* brindlemap search index */\n";

// Documents per display piece, and about how many bytes of postings go into one word piece.
inline constexpr size_t kDisplayDocuments = 16;
inline constexpr size_t kPieceBytes = 32 * 1024;
// A word in more documents than this keeps only its best scoring ones: a word that common says
// little about any of them, and its whole list would be most of a query's download.
inline constexpr size_t kMostPostings = 8000;

struct Listing;

// One document as the index takes it, every text plain UTF-8.
struct SearchPage {
  std::string_view href;      // from the start directory, encoded (or absolute)
  std::string_view title;     // the title a reader sees, without the folder's shared suffix
  std::string_view text;      // the main content's text
  std::string_view description;  // what its head says it is about
  std::string_view heading;   // the first heading, when the title is not it
  const std::vector<Anchor>* anchors = nullptr;  // headings and terms with an id
};

class SearchIndex {
 public:
  // Adds a folder by its path from the start ("" for the start, "std/collections") and
  // returns its number for add().
  size_t addfolder(std::string_view path);
  // Adds a document of folder and an entry for each of its anchors below the first level;
  // returns the document's number.
  size_t add(size_t folder, const SearchPage& page);
  // Adds the folder at path and the listing's documents: links from the start (the listing's
  // own when absolute), the title the reader sees without the suffix the folder's titles share
  // (the file name when there is none), the description and the body's text.
  void addlisting(const Listing& listing, std::string_view path);
  // Pages and entries added.
  size_t size() const { return docs_.size(); }

  // Keeps, from here on, what write() needs to write again after changes: call before the first
  // add. After a write(), addlisting() of a folder already there replaces its documents,
  // removefolder() takes a folder's out, and the next write() puts only the pieces those
  // changes touched, then the root.
  void keepforupdates();
  void removefolder(std::string_view path);
  // False once a change since the last write() cannot be taken in place (numbers of
  // translated copies, a word before the first piece, too many revised pieces or documents
  // left over): the index is then to be made again from nothing.
  bool updatable() const { return updatable_; }
  // Whether name, a file of the piece directory, is a piece of the last write().
  bool current(std::string_view name) const;
  // The pieces (names in the piece directory) that the last write() replaced with revisions:
  // to remove once the new root is in place. Empty after a whole write.
  const std::vector<std::string>& superseded() const { return superseded_; }

  // Calls put(name, text) for each file, the pieces first and the root last; name is relative
  // to the start directory. Stops at the first put that returns nonzero and returns that, else
  // 0. Consumes the postings: call once.
  int write(const std::function<int(const std::string& name, const std::string& text)>& put);
  // The run's tag (a hash of what write() writes); valid during and after write().
  const std::string& tag() const { return tag_; }

 private:
  struct Doc {
    uint32_t folder = 0;
    uint32_t parent = UINT32_MAX;  // an entry's page
    uint16_t lengths[3] = {};      // words of title, headings (label for entries), text
    uint8_t kind = 0;              // 0 page, 1 section, 2 definition
    bool unsuffixed = false;       // a page whose folder's titles share no suffix
    std::string href;
    std::string title;
    std::string excerpt;           // the start of the text, for snippets
    std::string stem;              // a page's file name's last word, folded ("asyncio", "arc")
  };
  struct Postings {
    std::string bytes;  // per document: varints of the id step and the three counts
    uint32_t last = 0;
    uint32_t count = 0;
    uint32_t seen = 0;  // 1 + the document last counted
    uint32_t slot = 0;  // that document's counts in counting_
  };
  // Words looked up by their text without making a string of it.
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  void addwords(uint32_t doc, std::string_view text, int field);
  void flushdoc(uint32_t doc);
  uint32_t newdoc(uint32_t folder);  // the number of the next document added, cleared
  // The parts of write(): the text of display piece first / kDisplayDocuments, of the root.
  std::string displaytext(size_t first, const std::vector<uint32_t>* order) const;  // null: in number order
  std::string roottext(size_t originals, const std::vector<std::string>& firsts) const;
  // A document's score for a word it holds counts times (title, headings, text).
  static uint32_t score(double idf, const uint32_t (&counts)[3], const Doc& d,
                        std::string_view word, uint32_t entries, const double (&average)[2][3]);
  // Kept for updates (searchupdate.cpp): what is kept, and the steps of an update.
  struct Live;
  size_t livefolder(Live& live, std::string_view path);
  bool keepcounts(uint32_t doc);
  void endfolder(Live& live);
  int update(const std::function<int(const std::string& name, const std::string& text)>& put);

  std::vector<std::string> folders_;
  std::vector<Doc> docs_;
  std::unordered_map<std::string, uint32_t, WordHash, std::equal_to<>> words_;  // word -> number
  std::vector<Postings> terms_;  // by word number
  // The counts of the document being added: word number, then a count per field.
  std::vector<std::array<uint32_t, 4>> counting_;
  std::vector<std::string> suffixes_;  // the suffixes folders' titles share
  std::string tag_;
  uint32_t counted_ = 0;  // documents counted (the one being added is counted_)
  std::shared_ptr<Live> live_;  // what is kept for updates; null when nothing is
  bool updatable_ = true;
  std::vector<std::string> superseded_;
};

// The language folders a translated copy of a tree lives in ("es", "zh-CN"): true for name.
bool islanguagefolder(std::string_view name);

// The parts of the encoding, for tests: appends n as a varint of the index's digits (five
// bits a digit, the last one below 32), and a score as two digits.
void appendsearchvarint(std::string& out, uint32_t n);
void appendsearchscore(std::string& out, uint32_t score);

}  // namespace brindlemap
