// The search index of a tree: every word of every listed document's title, headings and text,
// and the headings and definition terms with an id as entries of their own, written as scripts
// the modern pages' search box loads only as a query needs them (scripts, not JSON, so that
// they load from disk).
//
// Calling sequence: a tree run makes one SearchIndex; each directory's modern page adds its
// folder and documents (addlisting) while it is written: their texts are copied, and while
// the run goes on to the next folder, folded and counted on a thread of the index's own and up
// to jobs threads beside it; only compact postings and a short display record stay, never a
// whole body text. After the last page, write() ranks every posting and hands out the files,
// the pieces from up to jobs threads at once and the root last.
//
// The files, all scripts that call brindlemapSearchIndex(...) when loaded:
//   search-index.js          the root: kSearchIndexMark, where each piece's words begin, every
//                            piece's name, the counts and the score levels' step;
//   search-index/wN.NAME.js  piece N of the words, in order of their folded bytes: each word
//                            with its documents and their scores (see searchindex.cpp);
//   search-index/dN.NAME.js  display data of documents N*kDisplayDocuments on, a record each:
//                            a page's [folder, link, title, text to cut a snippet from] and an
//                            entry's [id, title, kind (1 section, 2 definition), its page]; the
//                            piece's tables hold the folders ([path, link]) and the entries'
//                            pages ([folder, link, title]). Many documents a piece, each short,
//                            so that a page of results mostly needs one or two.
// NAME is a digest of the piece's text, so a page that loaded the old root never mixes in new
// pieces, and a piece whose text a run gives again keeps its file. Word pieces end where their
// words say (see searchwrite.cpp), not at a count of bytes from the first, so a change of one
// word's list moves no other piece's bounds but those of the piece after it at most.
//
// Kept for updates (a watch: keepforupdates() before the first add), the index writes itself
// whole once, then after each change only the pieces that changed, under their new names.
// Between whole writes a changed document keeps its number (its folder's numbers are reused,
// more go at the end, numbers left over hold nothing), and scores use the lengths and idf of
// the last whole write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect/filelist.h"
#include "output/searchwords.h"
#include "text/fanout.h"

namespace brindlemap {

// The root's file name, in the tree's start directory; every page refers to it there.
inline constexpr const char kSearchIndexName[] = "search-index.js";
// The directory of the pieces, beside the root.
inline constexpr const char kSearchPieceDir[] = "search-index";
// The first line of the root: what a run checks before it replaces a file of that name.
inline constexpr const char kSearchIndexMark[] = "/* brindlemap search index */\n";
// The letters and digits of a piece's name that its text gives (NAME above): 30 bits, enough
// for a piece's next text to get another name, short because the root lists every one.
inline constexpr size_t kSearchNameSize = 6;

// How far (a fraction of each) the statistics a root recorded may be from a whole write's own
// for it to score with them (reusestatistics()).
inline constexpr double kStatisticsDrift = 0.01;

// Documents per display piece, and about how many bytes of postings go into one word piece.
inline constexpr size_t kDisplayDocuments = 128;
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
  // An index that counts and writes on up to jobs threads (the caller's among them).
  explicit SearchIndex(int jobs = 1) : jobs_(jobs < 1 ? 1 : jobs) {}
  // Adds a folder by its path from the start ("" for the start, "std/collections") and
  // returns its number for add().
  size_t addfolder(std::string_view path);
  // Adds a document of folder and an entry for each of its anchors below the first level;
  // returns the document's number.
  size_t add(size_t folder, const SearchPage& page);
  // Adds the folder at path and the listing's documents: links from the start (the listing's
  // own when absolute), the title the reader sees without the suffix the folder's titles share
  // (the file name when there is none), the description and the body's text.
  // The listing is not used once addlisting returns; its documents are counted meanwhile.
  void addlisting(const Listing& listing, std::string_view path);
  // Pages and entries added (waits for those being counted).
  size_t size();

  // Keeps, from here on, what write() needs to write again after changes: call before the first
  // add. After a write(), addlisting() of a folder already there replaces its documents,
  // removefolder() takes a folder's out, and the next write() puts only the pieces those
  // changes touched, then the root. An update's addlisting() only copies the texts: they are
  // counted and scored when the index is next asked (updatable(), size(), write()), so that
  // a watch's pages need not wait on it.
  void keepforupdates();
  void removefolder(std::string_view path);
  // False once a change since the last write() cannot be taken in place (translated copies,
  // whose numbers follow the originals'; too many numbers left over): the index is then to be
  // made again from nothing. Takes in the folders added first.
  bool updatable();
  // Whether name, a file of the piece directory, is a piece of the last write().
  bool current(std::string_view name) const;
  // The pieces (names in the piece directory) that the last write() replaced with new ones: to
  // remove once the new root is in place. Empty after a whole write.
  const std::vector<std::string>& superseded() const { return superseded_; }

  // Scores the next whole write() with the statistics (document count, fields' average
  // lengths) that an earlier one recorded in its root (oldroot, that root's text or its start)
  // while every one of them is within kStatisticsDrift of what this index's own are: a change
  // of a few documents then moves no other document's scores, so the pieces that do not hold
  // their words keep their bytes. Statistics further off, or none found, are not used: the
  // write scores with this index's own and records them.
  void reusestatistics(std::string_view oldroot);
  // Calls put(name, text) for each file, the pieces first and the root last; name is relative
  // to the start directory. The pieces' calls come from up to jobs threads at once (in no set
  // order), the root's alone once every piece's has returned. Once a put returns nonzero no
  // further piece is begun and the root is not put; returns that value (the first piece's in
  // file order when several fail), else 0. Consumes the postings: call once.
  int write(const std::function<int(const std::string& name, const std::string& text)>& put);
  // The file names (in the piece directory) of the word pieces and of the display pieces the
  // last write() gave, in their order.
  std::vector<std::string> piecefiles() const;
  // The threads the index works on (as given).
  int jobs() const { return jobs_; }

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
    std::string name;              // its last dotted part, folded and joined ("asynciodev")
  };
  // A listed document's texts, kept until they are counted.
  struct Pending {
    std::string href;
    std::string title;
    std::string text;
    std::string description;
    std::string heading;
    std::vector<Anchor> anchors;
    bool unsuffixed = false;
    SearchPage page() const {  // the texts as the counting takes them
      return SearchPage{href, title, text, description, heading, &anchors};
    }
  };
  // A document counted apart from the index: its record, its entries', and their words.
  struct Counted {
    Doc page;
    std::vector<Doc> entries;
    CountedWords words;
    std::vector<CountedWords> entrywords;
  };
  static void count(size_t folder, const SearchPage& page, WordCounter& counter, Counted& out);
  // Numbers the counted documents after those added before and adds their words.
  void take(std::vector<Counted>& counted);
  // Scoring: a document's length normalisations of title and body under the average lengths;
  // the bonus of a page's title words for its entries; a word's level in a document from its
  // counts (title, headings, text) and what names the page.
  static void norms(const Doc& d, const double (&average)[2][3], double& title, double& body);
  static double entryweight(size_t entries);
  static uint32_t level(double idf, const uint32_t (&counts)[3], double titlenorm,
                        double bodynorm, bool page, bool stem, bool name, double entries,
                        uint32_t defines);
  // The files' texts: display piece first / kDisplayDocuments (order null: in number order),
  // word piece p of the words and lists held, the root.
  std::string displaytext(size_t first, const std::vector<uint32_t>* order,
                          const std::vector<std::string>& folderlinks) const;
  std::string piecetext(size_t p,
                        const std::vector<std::pair<std::string_view, std::string_view>>& held) const;
  std::string roottext(size_t n, size_t originals, const std::vector<std::string>& firsts) const;
  // Kept for updates (searchupdate.cpp): what is kept, and the steps of an update.
  struct Live;
  size_t livefolder(Live& live, std::string_view path);
  void livesettle();  // takes in the folders queued by addlisting()
  void livetake(Live& live, std::vector<Counted>& counted);
  int update(const std::function<int(const std::string& name, const std::string& text)>& put);

  int jobs_;
  std::vector<std::string> folders_;
  std::vector<Doc> docs_;
  WordTable words_;
  std::vector<std::string> suffixes_;  // the suffixes folders' titles share
  // What scores are weighed with: the document count of the idf, each field's average length
  // over the pages and over the entries.
  struct Statistics {
    double documents = 0;
    double average[2][3] = {};
  };
  bool reusable_ = false;  // a root's statistics were given
  Statistics reused_;      // those
  Statistics scoring_;     // what the last whole write scored with
  // The digests that name the pieces of the last write: word pieces, display pieces.
  std::vector<std::string> wordnames_;
  std::vector<std::string> displaynames_;
  std::shared_ptr<Live> live_;  // what is kept for updates; null when nothing is
  bool updatable_ = true;
  std::vector<std::string> superseded_;
  // Waits for the folders being counted and taken.
  void settle() {
    counting_.wait();
    taking_.wait();
  }
  // The threads that copy a listing's texts (the caller's), count a folder (counting_'s) and
  // take it (taking_'s), kept from folder to folder; they outlive the two stages below.
  Helpers copiers_;
  Helpers counters_;
  Helpers takers_;
  // Takes a counted folder's documents, taken_ (started by counting_, so ended after it:
  // declared before it, and after every other member, which both use).
  std::vector<Counted> taken_;
  Background taking_;
  // Counts a folder's pending documents, then starts taking them, while the run goes on; last,
  // so that it has ended before any other member goes.
  Background counting_;
};

// The language folders a translated copy of a tree lives in ("es", "zh-CN"): true for name.
bool islanguagefolder(std::string_view name);

}  // namespace brindlemap
