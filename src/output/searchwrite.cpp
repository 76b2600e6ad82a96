// The search index's whole write: documents numbered, lists scored, pieces and root handed out.
//
// Documents are numbered pages and their entries in walk order, then the pages of translated
// copies (a language folder whose removal names another page of the tree) and their entries:
// the root says where those begin, so the script can rank them after the originals.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "output/href.h"
#include "output/searchencode.h"
#include "output/searchindex.h"
#include "output/searchindex_internal.h"
#include "text/fanout.h"
#include "text/jsontext.h"

namespace brindlemap {

namespace {

// A word piece holds at least kLeastPiece bytes of words and lists and at most kMostPiece (with
// its last word), about kPieceBytes on average.
constexpr size_t kLeastPiece = kPieceBytes / 2;
constexpr size_t kMostPiece = kPieceBytes * 3 / 2;

// Whether a word piece that holds at bytes ends after a word of that text whose word and list
// take size bytes. Past kLeastPiece, each word ends it with a chance of size in kLeastPiece,
// drawn from a digest of its text: where pieces end depends on the words there, not on where
// the piece began, so the pieces after a changed one fall on the same bounds again at once or
// after one more, and keep their names.
bool endspiece(std::string_view word, size_t size, size_t at) {
  if (at < kLeastPiece) return false;
  if (at >= kMostPiece || size >= kLeastPiece) return true;
  return static_cast<double>(searchtextdigest(word) >> 11) * 0x1p-53 * kLeastPiece <
         static_cast<double>(size);
}

uint32_t readvarint(std::string_view bytes, size_t& at) {
  // Most counts and steps are below 128: one byte.
  if (static_cast<unsigned char>(bytes[at]) < 0x80) return static_cast<unsigned char>(bytes[at++]);
  uint32_t n = 0;
  int shift = 0;
  for (;;) {
    const unsigned char b = static_cast<unsigned char>(bytes[at++]);
    n |= static_cast<uint32_t>(b & 0x7F) << shift;
    if (b < 0x80) return n;
    shift += 7;
  }
}

// Reads the posting at at (a step from doc and three counts), moving at past it.
inline void readposting(std::string_view bytes, size_t& at, uint32_t& doc, uint32_t (&c)[3]) {
  // Mostly four bytes, each below 128: read at once. A posting is four bytes at least, so the
  // load stays inside the postings.
  uint32_t four;
  std::memcpy(&four, bytes.data() + at, 4);
  if ((four & 0x80808080u) == 0) {
    doc += four & 0xFF;
    c[0] = (four >> 8) & 0xFF;
    c[1] = (four >> 16) & 0xFF;
    c[2] = four >> 24;
    at += 4;
    return;
  }
  doc += readvarint(bytes, at);
  for (uint32_t& count : c) count = readvarint(bytes, at);
}

// A statistic as the root records it: the fewest digits that give the same double back.
std::string statistictext(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

// The statistics recorded in a root's text (at its start): the document count and the six
// average lengths. False when they are not there whole.
bool readstatistics(std::string_view root, double& documents, double (&average)[2][3]) {
  const std::string_view key = "\"scoring\":{\"documents\":";
  const size_t at = root.find(key);
  if (at == std::string_view::npos) return false;
  const char* p = root.data() + at + key.size();
  const char* const end = root.data() + root.size();
  auto number = [&](double& value) {
    const auto [next, error] = std::from_chars(p, end, value);
    p = next;
    return error == std::errc();
  };
  auto literal = [&](std::string_view text) {
    if (std::string_view(p, end - p).substr(0, text.size()) != text) return false;
    p += text.size();
    return true;
  };
  if (!number(documents) || !literal(",\"lengths\":[")) return false;
  for (int k = 0; k < 2; ++k) {
    for (int f = 0; f < 3; ++f) {
      if ((k + f != 0 && !literal(",")) || !number(average[k][f])) return false;
    }
  }
  return literal("]");
}

}  // namespace

void SearchIndex::reusestatistics(std::string_view oldroot) {
  reusable_ = readstatistics(oldroot, reused_.documents, reused_.average);
}

int SearchIndex::write(
    const std::function<int(const std::string& name, const std::string& text)>& put) {
  settle();
  superseded_.clear();
  livesettle();
  if (live_ != nullptr && live_->written) return update(put);
  const size_t n = docs_.size();
  std::sort(suffixes_.begin(), suffixes_.end(), [](const std::string& a, const std::string& b) {
    return a.size() > b.size();
  });
  for (Doc& d : docs_) {
    for (const std::string& suffix : suffixes_) {
      if (!d.unsuffixed || d.title.size() <= suffix.size() || !d.title.ends_with(suffix)) continue;
      d.title.resize(d.title.size() - suffix.size());
      break;
    }
  }
  // Translated copies: a page whose path names another page once a language folder is taken
  // out of it, and that page's entries.
  std::unordered_set<std::string_view> pages;
  for (const Doc& d : docs_) {
    if (d.kind == 0) pages.insert(d.href);
  }
  std::vector<uint8_t> translated(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const Doc& d = docs_[i];
    if (d.kind != 0) {
      translated[i] = translated[d.parent];
      continue;
    }
    const std::string_view href = d.href;
    for (size_t start = 0, slash; (slash = href.find('/', start)) != std::string_view::npos;
         start = slash + 1) {
      if (!islanguagefolder(href.substr(start, slash - start))) continue;
      const std::string original =
          std::string(href.substr(0, start)).append(href.substr(slash + 1));
      if (pages.count(original)) {
        translated[i] = 1;
        break;
      }
    }
  }
  std::vector<uint32_t> order;  // old numbers in their new order
  order.reserve(n);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      if (translated[i] == pass) order.push_back(static_cast<uint32_t>(i));
    }
  }
  const size_t originals = std::count(translated.begin(), translated.end(), 0);
  std::vector<uint32_t> renumbered(n);
  for (size_t i = 0; i < n; ++i) renumbered[order[i]] = static_cast<uint32_t>(i);

  // Each field's average length, over the pages and over the entries apart.
  double average[2][3] = {};
  size_t counted[2][3] = {};
  for (const Doc& d : docs_) {
    const int k = d.kind == 0 ? 0 : 1;
    for (int f = 0; f < 3; ++f) {
      if (d.lengths[f] == 0) continue;
      average[k][f] += d.lengths[f];
      ++counted[k][f];
    }
  }
  for (int k = 0; k < 2; ++k) {
    for (int f = 0; f < 3; ++f) average[k][f] = counted[k][f] ? average[k][f] / counted[k][f] : 1;
  }
  // The statistics an earlier write scored with, while they are near these: then only the
  // changed documents' words score otherwise.
  auto near = [](double reused, double exact) {
    return std::isfinite(reused) && reused > 0 &&
           std::fabs(reused - exact) <= kStatisticsDrift * exact;
  };
  bool reuse = reusable_ && near(reused_.documents, static_cast<double>(n));
  for (int k = 0; k < 2; ++k) {
    for (int f = 0; f < 3; ++f) reuse = reuse && near(reused_.average[k][f], average[k][f]);
  }
  if (reuse) {
    scoring_ = reused_;
  } else {
    scoring_.documents = static_cast<double>(n);
    for (int k = 0; k < 2; ++k) {
      for (int f = 0; f < 3; ++f) scoring_.average[k][f] = average[k][f];
    }
  }
  for (int k = 0; k < 2; ++k) {
    for (int f = 0; f < 3; ++f) average[k][f] = scoring_.average[k][f];
  }

  std::vector<WordTable::Term> words = words_.sorted();

  std::vector<uint32_t> entries(n, 0);  // per page, its entries
  for (const Doc& d : docs_) {
    if (d.kind != 0) ++entries[d.parent];
  }
  // What scoring needs of each document, worked out once and kept small, as every word's
  // postings look their documents up.
  struct Weighing {
    double title;  // the length normalisation of the title and of the body (BM25's K)
    double body;
    double entries;  // the bonus of a title word of a page with entries
    const std::string* stem;
    const std::string* name;
    uint32_t number;  // renumbered
    uint32_t stemsize;  // so that only a word of that size looks at the stem or the name
    uint32_t namesize;
    uint32_t parent;  // an entry's page
    bool page;
  };
  std::vector<Weighing> weighing(n);
  // Which documents are entries, a byte each: the pass that looks for them reads this, not the
  // larger records, and is left out when there are none.
  std::vector<uint8_t> isentry(n);
  bool anyentry = false;
  for (size_t i = 0; i < n; ++i) {
    const Doc& d = docs_[i];
    Weighing& w = weighing[i];
    norms(d, average, w.title, w.body);
    w.entries = entryweight(entries[i]);
    w.stem = &d.stem;
    w.stemsize = static_cast<uint32_t>(d.stem.size());
    w.name = &d.name;
    w.namesize = static_cast<uint32_t>(d.name.size());
    w.number = renumbered[i];
    w.parent = d.parent;
    w.page = d.kind == 0;
    isentry[i] = !w.page;
    anyentry |= !w.page;
  }
  // A word's list as the pieces hold it.
  using Scored = std::vector<std::pair<uint32_t, uint32_t>>;  // documents and their levels
  if (live_ != nullptr) {
    live_->idf.assign(words.size(), 0);
    live_->scored.assign(words.size(), {});
  }
  auto encode = [&](const WordTable::Term& term, Scored& scored, size_t index) {
    const double df = term.count;
    const double idf = std::log(1 + std::max(0.0, scoring_.documents - df + 0.5) / (df + 0.5));
    scored.clear();
    // The pages whose entries name the word, with how many do, in the order of the documents
    // (an entry comes after its page).
    std::vector<std::pair<uint32_t, uint32_t>> defining;
    const std::string_view bytes = term.bytes();
    uint32_t doc = 0;
    for (size_t at = 0; anyentry && at < bytes.size();) {
      uint32_t c[3];
      readposting(bytes, at, doc, c);
      if (!isentry[doc] || !entrynames(c)) continue;
      const uint32_t parent = weighing[doc].parent;
      if (defining.empty() || defining.back().first != parent) defining.emplace_back(parent, 0);
      ++defining.back().second;
    }
    size_t next = 0;
    doc = 0;
    for (size_t at = 0; at < bytes.size();) {
      uint32_t c[3];
      readposting(bytes, at, doc, c);
      const Weighing& w = weighing[doc];
      while (next < defining.size() && defining[next].first < doc) ++next;
      const uint32_t defines =
          next < defining.size() && defining[next].first == doc ? defining[next].second : 0;
      const bool stem = w.stemsize == term.word.size() && *w.stem == term.word;
      const bool name = w.namesize == term.word.size() && *w.name == term.word;
      scored.emplace_back(w.number,
                          level(idf, c, w.title, w.body, w.page, stem, name, w.entries, defines));
    }
    if (live_ != nullptr) {
      // Kept whole, in document order (the numbers are not renumbered when it is kept).
      live_->idf[index] = idf;
      live_->scored[index] = scored;
    }
    return searchlist(scored);
  };

  // The lists, encoded on every thread.
  const size_t wordcount = words.size();
  std::vector<std::string> lists(wordcount);
  std::atomic<size_t> next{0};
  fanout(std::min<size_t>(jobs_, 1 + wordcount / 64) - 1, [&] {
    Scored scored;
    for (size_t i; (i = next.fetch_add(1)) < wordcount;) {
      lists[i] = encode(words[i], scored, i);
      words[i].data.reset();
    }
  });

  // The word pieces: words in order, each piece ending where endspiece() says.
  std::vector<std::string> firsts;
  std::vector<size_t> starts;  // each piece's first word, then the end
  for (size_t i = 0, pieceat = 0; i < wordcount; ++i) {
    // A piece begins at the shortest start of its first word that sorts after the word
    // before: the root lists one per piece.
    if (pieceat == 0) {
      firsts.emplace_back(i == 0 ? std::string_view()
                                 : searchseparator(words[i - 1].word, words[i].word));
      starts.push_back(i);
    }
    const size_t size = words[i].word.size() + lists[i].size() + 2;
    pieceat += size;
    if (endspiece(words[i].word, size, pieceat)) pieceat = 0;
  }
  starts.push_back(wordcount);
  const size_t wordpieces = firsts.size();

  auto wordpiece = [&](size_t p) {
    std::vector<std::pair<std::string_view, std::string_view>> held;
    for (size_t i = starts[p]; i < starts[p + 1]; ++i) held.emplace_back(words[i].word, lists[i]);
    std::string text = piecetext(p, held);
    if (live_ == nullptr) {
      for (size_t i = starts[p]; i < starts[p + 1]; ++i) std::string().swap(lists[i]);
    }
    return text;
  };
  // The display pieces: each a table of its folders (path and link) and of the pages its
  // entries belong to. A link is kept from its folder's link on, its folder written as -1-f
  // when it is not below it (an absolute link).
  std::vector<std::string> folderlinks(folders_.size());
  for (size_t f = 0; f < folders_.size(); ++f) {
    if (!folders_[f].empty()) folderlinks[f] = pathhref(folders_[f]) + "/";
  }

  if (live_ != nullptr) {
    Live& live = *live_;
    for (int k = 0; k < 2; ++k) {
      for (int f = 0; f < 3; ++f) live.average[k][f] = average[k][f];
    }
    live.documents = n;
    live.originals = originals;
    live.firsts = firsts;
    live.words.resize(wordcount);
    live.pieceof.resize(wordcount);
    live.pieces.assign(wordpieces, {});
    for (size_t p = 0; p < wordpieces; ++p) {
      for (size_t i = starts[p]; i < starts[p + 1]; ++i) {
        live.words[i] = words[i].word;
        live.numbers[live.words[i]] = static_cast<uint32_t>(i);
        live.pieceof[i] = static_cast<uint32_t>(p);
        live.pieces[p].push_back(static_cast<uint32_t>(i));
      }
    }
  }
  // Every piece made, named by its text and put on the threads; once one fails no other is
  // begun.
  const size_t displays = (n + kDisplayDocuments - 1) / kDisplayDocuments;
  wordnames_.assign(wordpieces, std::string());
  displaynames_.assign(displays, std::string());
  const std::string dir = std::string(kSearchPieceDir) + "/";
  std::mutex failing;
  size_t failedat = SIZE_MAX;
  int failure = 0;
  std::atomic<bool> stop{false};
  foreachindex(wordpieces + displays, jobs_, [&](size_t p) {
    if (stop.load(std::memory_order_relaxed)) return;
    const bool word = p < wordpieces;
    const size_t number = word ? p : p - wordpieces;
    const std::string text =
        word ? wordpiece(p) : displaytext(number * kDisplayDocuments, &order, folderlinks);
    std::string& name = word ? wordnames_[number] : displaynames_[number];
    name = searchpiecedigest(text);
    const int failed =
        put(dir + searchpiecefile(word ? 'w' : 'd', number, name), text);
    if (failed == 0) return;
    stop = true;
    std::lock_guard<std::mutex> lock(failing);
    if (p < failedat) {
      failedat = p;
      failure = failed;
    }
  });
  if (live_ != nullptr) {
    live_->lists = std::move(lists);
    live_->written = true;
  }
  lists.clear();
  words_.clear();
  if (failure != 0) return failure;

  return put(kSearchIndexName, roottext(n, originals, firsts));
}

std::string SearchIndex::displaytext(size_t first, const std::vector<uint32_t>* order,
                                     const std::vector<std::string>& folderlinks) const {
  const size_t n = docs_.size();
  std::vector<uint32_t> folders;
  std::vector<uint32_t> labels;
  auto local = [](std::vector<uint32_t>& table, uint32_t value) {
    auto it = std::find(table.begin(), table.end(), value);
    if (it == table.end()) it = table.insert(table.end(), value);
    return static_cast<long>(it - table.begin());
  };
  auto link = [&](std::string& out, uint32_t folder, std::string_view href) {
    const long f = local(folders, folder);
    const std::string& under = folderlinks[folder];
    const bool below = href.starts_with(under) && href.find("://") == std::string_view::npos;
    out += std::to_string(below ? f : -1 - f) + ',';
    appendjsonstring(out, below ? href.substr(under.size()) : href);
  };
  std::string docs;
  const size_t end = std::min(n, first + kDisplayDocuments);
  for (size_t i = first; i < end; ++i) {
    const Doc& d = docs_[order != nullptr ? (*order)[i] : i];
    if (i != first) docs += ",\n";
    docs += '[';
    if (d.kind == 0) {
      link(docs, d.folder, d.href);
      docs += ',';
      appendjsonstring(docs, d.title);
      if (!d.excerpt.empty()) {
        docs += ',';
        appendjsonstring(docs, d.excerpt);
      }
    } else {
      appendjsonstring(docs, std::string_view(d.href).substr(d.href.find('#') + 1));
      docs += ',';
      appendjsonstring(docs, d.title);
      docs += ',' + std::to_string(d.kind) + ',' + std::to_string(local(labels, d.parent));
    }
    docs += ']';
  }
  std::string table;
  for (size_t l = 0; l < labels.size(); ++l) {
    const Doc& page = docs_[labels[l]];
    table += l == 0 ? "[" : ",[";
    link(table, page.folder, std::string_view(page.href).substr(0, page.href.find('#')));
    table += ',';
    appendjsonstring(table, page.title);
    table += ']';
  }
  std::string text = "brindlemapSearchIndex({\"display\":" +
                     std::to_string(first / kDisplayDocuments) + ",\"folders\":[";
  for (size_t f = 0; f < folders.size(); ++f) {
    text += f == 0 ? "[" : ",[";
    appendjsonstring(text, folders_[folders[f]]);
    text += ',';
    appendjsonstring(text, folderlinks[folders[f]]);
    text += ']';
  }
  text += "],\"labels\":[" + table + "],\"documents\":[\n" + docs + "]});\n";
  return text;
}

std::string SearchIndex::piecetext(
    size_t p, const std::vector<std::pair<std::string_view, std::string_view>>& held) const {
  // One string for the piece, each word (by what it shares with the one before) and its list
  // after a space: neither holds one.
  std::string piece;
  for (size_t i = 0; i < held.size(); ++i) {
    if (i != 0) piece += ' ';
    appendsearchword(piece, i == 0 ? std::string_view() : held[i - 1].first, held[i].first);
    piece.append(" ").append(held[i].second);
  }
  std::string text = "brindlemapSearchIndex({\"piece\":" + std::to_string(p) + ",\"words\":";
  appendjsonstring(text, piece);
  return text + "});\n";
}

std::string SearchIndex::roottext(size_t n, size_t originals,
                                  const std::vector<std::string>& firsts) const {
  std::string root = kSearchIndexMark;
  root += "brindlemapSearchIndex({\"root\":{\"documents\":" + std::to_string(n) +
          ",\"originals\":" + std::to_string(originals) +
          ",\"display\":" + std::to_string(kDisplayDocuments) +
          ",\"step\":" + kSearchLevelStepText;
  // What the scores were weighed with, for the next run to weigh with again (near the start:
  // it reads no more).
  root += ",\"scoring\":{\"documents\":" + statistictext(scoring_.documents) + ",\"lengths\":[";
  for (int k = 0; k < 2; ++k) {
    for (int f = 0; f < 3; ++f) {
      if (k + f != 0) root += ',';
      root += statistictext(scoring_.average[k][f]);
    }
  }
  root += "]},\"pieces\":[";
  for (size_t i = 0; i < firsts.size(); ++i) {
    if (i != 0) root += ',';
    appendjsonstring(root, firsts[i]);
  }
  // Every piece's name, word pieces then display pieces, kSearchNameSize letters each.
  root += "],\"namesize\":" + std::to_string(kSearchNameSize) + ",\"names\":\"";
  for (const std::string& name : wordnames_) root += name;
  for (const std::string& name : displaynames_) root += name;
  root += '"';
  root += "}});\n";
  return root;
}

}  // namespace brindlemap
