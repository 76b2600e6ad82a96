// Updates of a search index kept for them: folders replaced and taken out, and a write of only
// the pieces they changed.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "output/href.h"
#include "output/searchencode.h"
#include "output/searchindex.h"
#include "output/searchindex_internal.h"

namespace brindlemap {

namespace {

// Whether a link from the start goes through a language folder (a page that may be a translated
// copy, which the whole write numbers after the originals).
bool throughlanguage(std::string_view href) {
  for (size_t start = 0, slash; (slash = href.find('/', start)) != std::string_view::npos;
       start = slash + 1) {
    if (islanguagefolder(href.substr(start, slash - start))) return true;
  }
  return false;
}

using Pair = std::pair<uint32_t, uint32_t>;

// The best kMostPostings of all (more than that many, in document order) as searchlist() keeps
// them, in document order, found from cut, the worst its list kept before: with only a few
// pairs moved across the cut, a sweep or two over all instead of a selection among them. False
// when too many are to come from below the cut (then kept holds nothing of use).
bool recut(const std::vector<Pair>& all, const Pair& cut, std::vector<Pair>& kept) {
  kept.clear();
  kept.reserve(kMostPostings + 64);
  for (const Pair& p : all) {
    if (!searchbetter(cut, p)) kept.push_back(p);
  }
  if (kept.size() >= kMostPostings) {
    if (kept.size() > kMostPostings) {
      std::vector<Pair> order = kept;
      std::nth_element(order.begin(), order.begin() + (kMostPostings - 1), order.end(),
                       searchbetter);
      const Pair worst = order[kMostPostings - 1];
      std::erase_if(kept, [&](const Pair& p) { return searchbetter(worst, p); });
    }
    return true;
  }
  const size_t more = kMostPostings - kept.size();
  if (more > kMostPostings / 8) return false;
  // The best of those below the cut, in a heap whose top is the worst of them.
  std::vector<Pair> below;
  below.reserve(more + 1);
  for (const Pair& p : all) {
    if (!searchbetter(cut, p)) continue;
    if (below.size() < more) {
      below.push_back(p);
      std::push_heap(below.begin(), below.end(), searchbetter);
    } else if (searchbetter(p, below.front())) {
      std::pop_heap(below.begin(), below.end(), searchbetter);
      below.back() = p;
      std::push_heap(below.begin(), below.end(), searchbetter);
    }
  }
  std::sort(below.begin(), below.end());
  std::vector<Pair> merged;
  merged.reserve(kMostPostings);
  std::merge(kept.begin(), kept.end(), below.begin(), below.end(), std::back_inserter(merged));
  kept = std::move(merged);
  return true;
}

}  // namespace

void SearchIndex::keepforupdates() { live_ = std::make_shared<Live>(); }

size_t SearchIndex::livefolder(Live& live, std::string_view path) {
  auto [it, added] = live.folders.try_emplace(std::string(path), folders_.size());
  if (added || !live.written) {
    it->second = static_cast<uint32_t>(folders_.size());
    folders_.emplace_back(path);
    live.folderdocs.emplace_back();
    return it->second;
  }
  // Replaced: its documents leave every word's list, each word's in one sweep over the range
  // the folder's numbers span (mostly one run), and their numbers are given out again.
  live.dead.resize(docs_.size(), 0);
  std::vector<uint32_t> old = std::move(live.folderdocs[it->second]);
  live.folderdocs[it->second].clear();
  if (old.empty()) return it->second;
  const uint32_t low = *std::min_element(old.begin(), old.end());
  const uint32_t high = *std::max_element(old.begin(), old.end());
  for (uint32_t doc : old) {
    const uint32_t folder = docs_[doc].folder;
    docs_[doc] = Doc{};
    docs_[doc].folder = folder;
    live.dead[doc] = 1;
    ++live.deadcount;
    live.dirtydisplays.insert(doc / kDisplayDocuments);
  }
  for (uint32_t word = 0; word < live.scored.size(); ++word) {
    auto& scored = live.scored[word];
    auto from = std::lower_bound(scored.begin(), scored.end(),
                                 std::pair<uint32_t, uint32_t>(low, 0));
    auto to = std::lower_bound(from, scored.end(), std::pair<uint32_t, uint32_t>(high + 1, 0));
    std::vector<std::pair<uint32_t, uint32_t>>* gone = nullptr;
    for (auto at = from; at != to; ++at) {
      if (live.dead[at->first] == 0) continue;
      if (gone == nullptr) gone = &live.lost[word];
      gone->push_back(*at);
    }
    if (gone == nullptr) continue;
    scored.erase(std::remove_if(from, to, [&](const auto& p) { return live.dead[p.first] != 0; }),
                 to);
  }
  std::sort(old.begin(), old.end());
  live.reuse = std::move(old);
  return it->second;
}

void SearchIndex::Live::touch(uint32_t word,
                              const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                              bool fresh) {
  dirtywords.insert(word);
  auto cut = cuts.find(word);
  if (cut == cuts.end() || recut.count(word) != 0) return;
  for (const auto& p : pairs) {
    // A pair gone that the list kept, or one come that is better than the worst it kept.
    if (fresh ? searchbetter(p, cut->second) : !searchbetter(cut->second, p)) {
      recut.insert(word);
      return;
    }
  }
}

void SearchIndex::Live::settlelost() {
  for (const auto& [word, pairs] : lost) touch(word, pairs, false);
  lost.clear();
}

void SearchIndex::livesettle() {
  if (live_ == nullptr || live_->queued.empty()) return;
  Live& live = *live_;
  // In the order the folders came: each replaces its documents, counted here, into the numbers
  // it had.
  std::vector<std::pair<std::string, std::shared_ptr<std::vector<Pending>>>> queued;
  queued.swap(live.queued);
  for (auto& [path, pending] : queued) {
    const size_t folder = livefolder(live, path);
    std::vector<Counted> counted(pending->size());
    WordCounter counter;
    for (size_t i = 0; i < pending->size(); ++i) {
      const Pending& p = (*pending)[i];
      count(folder, p.page(), counter, counted[i]);
      counted[i].page.unsuffixed = p.unsuffixed;
    }
    pending.reset();
    livetake(live, counted);
  }
}

bool SearchIndex::updatable() {
  livesettle();
  return updatable_;
}

void SearchIndex::removefolder(std::string_view path) {
  if (live_ == nullptr || !live_->written) return;
  settle();
  livesettle();
  if (live_->folders.find(std::string(path)) == live_->folders.end()) return;
  livefolder(*live_, path);
  live_->settlelost();
  live_->folders.erase(std::string(path));
  live_->reuse.clear();
}

void SearchIndex::livetake(Live& live, std::vector<Counted>& counted) {
  live.dead.resize(docs_.size(), 0);
  if (live.originals != live.documents) updatable_ = false;
  std::vector<std::string> suffixes = suffixes_;
  std::sort(suffixes.begin(), suffixes.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  size_t reused = 0;
  auto number = [&](uint32_t folder) {
    uint32_t id;
    if (reused < live.reuse.size()) {
      id = live.reuse[reused++];
      live.dead[id] = 0;
      --live.deadcount;
    } else {
      id = static_cast<uint32_t>(docs_.size());
      docs_.emplace_back();
      live.dead.push_back(0);
    }
    live.folderdocs[folder].push_back(id);
    live.dirtydisplays.insert(id / kDisplayDocuments);
    return id;
  };
  // The live number of a word; a word new since the whole write is given one and a place in
  // the piece whose range holds it (the first piece's range begins at nothing).
  auto wordnumber = [&](std::string_view text) {
    auto found = live.numbers.find(std::string(text));
    if (found != live.numbers.end()) return found->second;
    const uint32_t word = static_cast<uint32_t>(live.words.size());
    live.words.emplace_back(text);
    live.numbers.emplace(std::string(text), word);
    live.idf.push_back(0);
    live.scored.emplace_back();
    live.lists.emplace_back();
    if (live.firsts.empty()) {
      live.firsts.emplace_back();
      live.pieces.emplace_back();
    }
    auto after = std::upper_bound(live.firsts.begin(), live.firsts.end(), live.words.back());
    const uint32_t piece =
        after == live.firsts.begin() ? 0 : static_cast<uint32_t>(after - live.firsts.begin() - 1);
    live.pieceof.push_back(piece);
    auto& inpiece = live.pieces[piece];
    inpiece.insert(std::lower_bound(inpiece.begin(), inpiece.end(), word,
                                    [&](uint32_t a, uint32_t b) {
                                      return live.words[a] < live.words[b];
                                    }),
                   word);
    return word;
  };
  // Numbers first (the folder's own again, in order), then each document into its number.
  std::vector<std::vector<uint32_t>> ids(counted.size());
  for (size_t i = 0; i < counted.size(); ++i) {
    Counted& c = counted[i];
    ids[i].push_back(number(c.page.folder));
    for (size_t j = 0; j < c.entries.size(); ++j) ids[i].push_back(number(c.page.folder));
  }
  for (size_t i = 0; i < counted.size(); ++i) {
    Counted& c = counted[i];
    if (throughlanguage(c.page.href)) updatable_ = false;
    for (const std::string& suffix : suffixes) {
      if (!c.page.unsuffixed || c.page.title.size() <= suffix.size() ||
          !c.page.title.ends_with(suffix)) {
        continue;
      }
      c.page.title.resize(c.page.title.size() - suffix.size());
      break;
    }
    docs_[ids[i][0]] = std::move(c.page);
    for (size_t j = 0; j < c.entries.size(); ++j) {
      c.entries[j].parent = ids[i][0];
      docs_[ids[i][j + 1]] = std::move(c.entries[j]);
    }
  }
  // Every new posting (word, document, counts), then each new word's idf from the documents
  // that have it now, then the levels.
  struct Posting {
    uint32_t word, doc, level;
    uint32_t counts[3];
    uint32_t defines;
  };
  std::vector<Posting> postings;
  std::unordered_map<uint32_t, uint32_t> newcounts;
  for (size_t i = 0; i < counted.size(); ++i) {
    const Counted& c = counted[i];
    // The page's words its entries name, with how many do.
    std::unordered_map<std::string_view, uint32_t> defining;
    for (const CountedWords& words : c.entrywords) {
      for (const CountedWords::Word& w : words.words) {
        if (entrynames(w.counts)) ++defining[words.text(w)];
      }
    }
    for (size_t j = 0; j < ids[i].size(); ++j) {
      const CountedWords& words = j == 0 ? c.words : c.entrywords[j - 1];
      for (const CountedWords::Word& w : words.words) {
        const std::string_view text = words.text(w);
        const uint32_t word = wordnumber(text);
        if (live.idf[word] == 0) ++newcounts[word];
        const auto found = j == 0 ? defining.find(text) : defining.end();
        postings.push_back({word, ids[i][j], 0, {w.counts[0], w.counts[1], w.counts[2]},
                            found == defining.end() ? 0 : found->second});
      }
    }
  }
  const double n = static_cast<double>(std::max(live.documents, docs_.size()));
  for (const auto& [word, count] : newcounts) {
    const double df = static_cast<double>(count + live.scored[word].size());
    live.idf[word] = std::log(1 + std::max(0.0, n - df + 0.5) / (df + 0.5));
  }
  std::unordered_map<uint32_t, uint32_t> entries;  // page -> its entries
  for (const auto& doc : ids) entries[doc[0]] = static_cast<uint32_t>(doc.size() - 1);
  for (Posting& p : postings) {
    const Doc& d = docs_[p.doc];
    double title = 0, body = 0;
    norms(d, live.average, title, body);
    const bool page = d.kind == 0;
    p.level = level(live.idf[p.word], p.counts, title, body, page,
                    page && d.stem == live.words[p.word], page && d.name == live.words[p.word],
                    page ? entryweight(entries[p.doc]) : 0,
                    p.defines);
  }
  // Each word's new postings merged into its list at once.
  std::sort(postings.begin(), postings.end(), [](const Posting& a, const Posting& b) {
    return a.word != b.word ? a.word < b.word : a.doc < b.doc;
  });
  std::vector<std::pair<uint32_t, uint32_t>> fresh;
  for (size_t from = 0; from < postings.size();) {
    const uint32_t word = postings[from].word;
    fresh.clear();
    size_t to = from;
    for (; to < postings.size() && postings[to].word == word; ++to) {
      fresh.emplace_back(postings[to].doc, postings[to].level);
    }
    // What the folder gives back as it was (its documents that did not change, under the
    // numbers they had) changes nothing: only the pairs gone and those come count.
    auto lost = live.lost.find(word);
    if (lost == live.lost.end()) {
      live.touch(word, fresh, true);
    } else {
      if (lost->second != fresh) {
        std::vector<std::pair<uint32_t, uint32_t>> gone, come;
        std::set_difference(lost->second.begin(), lost->second.end(), fresh.begin(), fresh.end(),
                            std::back_inserter(gone));
        std::set_difference(fresh.begin(), fresh.end(), lost->second.begin(), lost->second.end(),
                            std::back_inserter(come));
        live.touch(word, gone, false);
        live.touch(word, come, true);
      }
      live.lost.erase(lost);
    }
    auto& list = live.scored[word];
    const size_t before = list.size();
    list.insert(list.end(), fresh.begin(), fresh.end());
    std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before),
                       list.end());
    from = to;
  }
  live.settlelost();
  live.reuse.clear();
}

bool SearchIndex::current(std::string_view name) const {
  // wN.NAME.js or dN.NAME.js.
  const size_t dot = name.find('.');
  if (dot < 2 || dot == std::string_view::npos || (name[0] != 'w' && name[0] != 'd')) return false;
  size_t number = 0;
  for (size_t i = 1; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9' || number > SIZE_MAX / 10 - 1) return false;
    number = number * 10 + static_cast<size_t>(name[i] - '0');
  }
  const std::vector<std::string>& names = name[0] == 'w' ? wordnames_ : displaynames_;
  return number < names.size() && name == searchpiecefile(name[0], number, names[number]);
}

int SearchIndex::update(
    const std::function<int(const std::string& name, const std::string& text)>& put) {
  Live& live = *live_;
  std::set<uint32_t> pieces;
  for (uint32_t word : live.dirtywords) {
    const bool common = live.scored[word].size() > kMostPostings;
    auto cut = live.cuts.find(word);
    // Still common, and its best pairs are the ones its list kept: the list is as written.
    if (common && cut != live.cuts.end() && live.recut.count(word) == 0) continue;
    std::vector<std::pair<uint32_t, uint32_t>> scored;
    std::string list;
    if (common && cut != live.cuts.end() && recut(live.scored[word], cut->second, scored)) {
      appendsearchpostings(list, scored, true);
    } else {
      scored = live.scored[word];
      if (!scored.empty()) list = searchlist(scored);
    }
    if (common) {
      live.cuts[word] = *std::max_element(scored.begin(), scored.end(), searchbetter);
    } else if (cut != live.cuts.end()) {
      live.cuts.erase(cut);
    }
    if (list == live.lists[word]) continue;
    live.lists[word] = std::move(list);
    pieces.insert(live.pieceof[word]);
  }
  live.dirtywords.clear();
  live.recut.clear();
  std::vector<std::string> folderlinks(folders_.size());
  for (size_t f = 0; f < folders_.size(); ++f) {
    if (!folders_[f].empty()) folderlinks[f] = pathhref(folders_[f]) + "/";
  }
  std::map<size_t, std::string> displaytexts;
  for (size_t display : live.dirtydisplays) {
    std::string text = displaytext(display * kDisplayDocuments, nullptr, folderlinks);
    if (display < displaynames_.size() && displaynames_[display] == searchpiecedigest(text)) {
      continue;
    }
    displaytexts.emplace(display, std::move(text));
  }
  live.dirtydisplays.clear();
  // A word piece the whole write had none of (a first word come into an empty index).
  for (size_t piece = wordnames_.size(); piece < live.pieces.size(); ++piece) pieces.insert(piece);
  if (pieces.empty() && displaytexts.empty()) return 0;
  // Each changed piece under the name its new text gives; the file of its old text goes once the
  // root naming the new one is in place.
  const std::string dir = std::string(kSearchPieceDir) + "/";
  auto revise = [&](std::vector<std::string>& names, char kind, size_t number,
                    const std::string& text) {
    std::string name = searchpiecedigest(text);
    if (number >= names.size()) names.resize(number + 1);
    if (!names[number].empty() && names[number] != name) {
      superseded_.push_back(searchpiecefile(kind, number, names[number]));
    }
    names[number] = std::move(name);
    return put(dir + searchpiecefile(kind, number, names[number]), text);
  };
  for (uint32_t piece : pieces) {
    std::vector<std::pair<std::string_view, std::string_view>> held;
    for (uint32_t word : live.pieces[piece]) {
      if (!live.lists[word].empty()) held.emplace_back(live.words[word], live.lists[word]);
    }
    if (int failed = revise(wordnames_, 'w', piece, piecetext(piece, held))) return failed;
  }
  for (const auto& [display, text] : displaytexts) {
    if (int failed = revise(displaynames_, 'd', display, text)) return failed;
  }
  live.documents = std::max(live.documents, docs_.size());
  live.originals = live.documents;
  if (live.deadcount * 4 > docs_.size()) updatable_ = false;
  return put(kSearchIndexName, roottext(docs_.size(), live.originals, live.firsts));
}

}  // namespace brindlemap
