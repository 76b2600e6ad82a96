// Updates of a search index kept for them: folders replaced and taken out, and a write of only
// the pieces they changed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "output/searchindex.h"
#include "output/searchlive.h"
#include "text/jsontext.h"

namespace brindlemap {

namespace {

// Pieces updates may revise before the index is made again from nothing: the root lists each.
constexpr size_t kMostRevised = 1024;

// Whether a link from the start goes through a language folder (a page that may be a translated
// copy, which the whole write numbers after the originals).
bool throughlanguage(std::string_view href) {
  for (size_t start = 0, slash; (slash = href.find('/', start)) != std::string_view::npos;
       start = slash + 1) {
    if (islanguagefolder(href.substr(start, slash - start))) return true;
  }
  return false;
}

}  // namespace

void SearchIndex::keepforupdates() { live_ = std::make_shared<Live>(); }

size_t SearchIndex::livefolder(Live& live, std::string_view path) {
  auto [it, added] = live.folders.try_emplace(std::string(path), folders_.size());
  if (added || !live.written) {
    it->second = static_cast<uint32_t>(folders_.size());
    folders_.emplace_back(path);
    live.folderdocs.emplace_back();
  } else {
    // Replaced: its documents' numbers are given out again, in order, to its new documents.
    // Their postings go first, each word's in one sweep over the range the folder's numbers
    // span (mostly one run of numbers).
    std::vector<uint32_t> old = std::move(live.folderdocs[it->second]);
    live.folderdocs[it->second].clear();
    std::vector<uint32_t> words;
    uint32_t low = UINT32_MAX, high = 0;
    for (uint32_t doc : old) {
      words.insert(words.end(), live.docwords[doc].begin(), live.docwords[doc].end());
      std::vector<uint32_t>().swap(live.docwords[doc]);
      low = std::min(low, doc);
      high = std::max(high, doc);
      const uint32_t folder = docs_[doc].folder;
      docs_[doc] = Doc{};
      docs_[doc].folder = folder;
      live.dead[doc] = 1;
      ++live.deadcount;
      live.dirtydisplays.insert(doc / kDisplayDocuments);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (uint32_t word : words) {
      auto& scored = live.scored[word];
      auto from = std::lower_bound(scored.begin(), scored.end(),
                                   std::pair<uint32_t, uint32_t>(low, 0));
      auto to = std::lower_bound(from, scored.end(), std::pair<uint32_t, uint32_t>(high + 1, 0));
      auto kept = std::remove_if(from, to, [&](const auto& p) { return live.dead[p.first] != 0; });
      scored.erase(kept, to);
      live.dirtywords.insert(word);
    }
    live.reuse = std::move(old);
    live.reuseat = 0;
  }
  live.folder = it->second;
  return it->second;
}

void SearchIndex::removefolder(std::string_view path) {
  if (live_ == nullptr || !live_->written) return;
  if (live_->folders.find(std::string(path)) == live_->folders.end()) return;
  livefolder(*live_, path);
  live_->folders.erase(std::string(path));
  live_->reuse.clear();
  live_->reuseat = 0;
}

uint32_t SearchIndex::newdoc(uint32_t folder) {
  uint32_t id;
  if (live_ != nullptr && live_->reuseat < live_->reuse.size()) {
    id = live_->reuse[live_->reuseat++];
    docs_[id] = Doc{};
    live_->dead[id] = 0;
    --live_->deadcount;
  } else {
    id = static_cast<uint32_t>(docs_.size());
    docs_.emplace_back();
    if (live_ != nullptr) {
      live_->docwords.emplace_back();
      live_->dead.push_back(0);
    }
  }
  if (live_ != nullptr) {
    live_->folderdocs[folder].push_back(id);
    if (live_->written) {
      live_->added.push_back(id);
      live_->dirtydisplays.insert(id / kDisplayDocuments);
    }
  }
  return id;
}

bool SearchIndex::keepcounts(uint32_t doc) {
  Live& live = *live_;
  auto& words = live.docwords[doc];
  for (const auto& c : counting_) words.push_back(c[0]);
  if (!live.written) return false;
  for (const auto& c : counting_) live.counts.push_back({doc, c[0], c[1], c[2], c[3]});
  counting_.clear();
  return true;
}

void SearchIndex::endfolder(Live& live) {
  live.reuse.clear();
  live.reuseat = 0;
  if (!live.written) return;
  // Numbers of translated copies come after the originals': a change there renumbers.
  if (live.originals != live.documents) updatable_ = false;
  std::vector<std::string> suffixes = suffixes_;
  std::sort(suffixes.begin(), suffixes.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::unordered_map<uint32_t, uint32_t> entries;  // page -> its entries
  for (uint32_t doc : live.added) {
    Doc& d = docs_[doc];
    if (d.kind != 0) ++entries[d.parent];
    if (d.kind == 0 && throughlanguage(d.href)) updatable_ = false;
    for (const std::string& suffix : suffixes) {
      if (!d.unsuffixed || d.title.size() <= suffix.size() || !d.title.ends_with(suffix)) continue;
      d.title.resize(d.title.size() - suffix.size());
      break;
    }
  }
  const double n = static_cast<double>(std::max(live.documents, docs_.size()));
  // By word, then document: each word's new postings merged into its list at once.
  std::sort(live.counts.begin(), live.counts.end(), [](const auto& a, const auto& b) {
    return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0];
  });
  if (live.idf.size() < terms_.size()) {
    // Words the whole write did not have (wordof grew as they came).
    live.idf.resize(terms_.size(), 0);
    live.scored.resize(terms_.size());
    live.lists.resize(terms_.size());
    live.pieceof.resize(terms_.size(), UINT32_MAX);
  }
  std::vector<std::pair<uint32_t, uint32_t>> fresh;
  for (size_t at = 0; at < live.counts.size();) {
    const uint32_t word = live.counts[at][1];
    size_t end = at;
    while (end < live.counts.size() && live.counts[end][1] == word) ++end;
    // A word new since the whole write: its idf from the documents that have it now, its place
    // in the piece whose range holds it.
    if (live.idf[word] == 0) {
      const double df = static_cast<double>(end - at + live.scored[word].size());
      live.idf[word] = std::log(1 + std::max(0.0, n - df + 0.5) / (df + 0.5));
    }
    if (live.pieceof[word] == UINT32_MAX) {
      const std::string& text = *live.wordof[word];
      auto after = std::upper_bound(live.firsts.begin(), live.firsts.end(), text);
      if (after == live.firsts.begin()) {
        // Before the first piece's range: that range now begins with it.
        if (live.firsts.empty()) live.pieces.emplace_back();
        if (live.firsts.empty()) live.firsts.emplace_back();
        live.firsts[0] = text;
        after = live.firsts.begin() + 1;
      }
      const uint32_t piece = static_cast<uint32_t>(after - live.firsts.begin() - 1);
      live.pieceof[word] = piece;
      auto& inpiece = live.pieces[piece];
      inpiece.insert(std::lower_bound(inpiece.begin(), inpiece.end(), word,
                                      [&](uint32_t a, uint32_t b) {
                                        return *live.wordof[a] < *live.wordof[b];
                                      }),
                     word);
    }
    fresh.clear();
    for (; at < end; ++at) {
      const auto& c = live.counts[at];
      const uint32_t doc = c[0];
      const uint32_t counts[3] = {c[2], c[3], c[4]};
      const auto found = entries.find(doc);
      fresh.emplace_back(doc, score(live.idf[word], counts, docs_[doc], *live.wordof[word],
                                    found == entries.end() ? 0 : found->second, live.average));
    }
    auto& list = live.scored[word];
    const size_t before = list.size();
    list.insert(list.end(), fresh.begin(), fresh.end());
    std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before), list.end());
    live.dirtywords.insert(word);
  }
  live.counts.clear();
  live.added.clear();
}

bool SearchIndex::current(std::string_view name) const {
  // TAG.wN.js, TAG.dN.js, or either with .rR before .js.
  if (name.size() < 13 || name.substr(0, 8) != tag_ || name[8] != '.') return false;
  if (!name.ends_with(".js")) return false;
  const std::string_view stem = name.substr(9, name.size() - 12);
  const size_t dot = stem.find('.');
  const std::string key(stem.substr(0, dot));
  uint32_t revision = 0;
  if (dot != std::string_view::npos) {
    const std::string_view r = stem.substr(dot + 1);
    if (r.size() < 2 || r[0] != 'r') return false;
    revision = static_cast<uint32_t>(std::strtoul(std::string(r.substr(1)).c_str(), nullptr, 10));
    if (revision == 0) return false;
  }
  uint32_t want = 0;
  if (live_ != nullptr) {
    auto found = live_->revised.find(key);
    if (found != live_->revised.end()) want = found->second;
  }
  return revision == want;
}

int SearchIndex::update(
    const std::function<int(const std::string& name, const std::string& text)>& put) {
  Live& live = *live_;
  const size_t displays = (live.documents + kDisplayDocuments - 1) / kDisplayDocuments;
  std::set<uint32_t> pieces;
  for (uint32_t word : live.dirtywords) {
    if (word >= live.pieceof.size() || live.pieceof[word] == UINT32_MAX) continue;
    std::vector<std::pair<uint32_t, uint32_t>> scored = live.scored[word];
    std::string list = scored.empty() ? std::string() : searchlist(scored);
    if (list == live.lists[word]) continue;
    live.lists[word] = std::move(list);
    pieces.insert(live.pieceof[word]);
  }
  live.dirtywords.clear();
  if (pieces.empty() && live.dirtydisplays.empty()) return 0;
  const uint32_t revision = ++live.revision;
  const std::string dir = std::string(kSearchPieceDir) + "/";
  // A piece's file name: TAG.KEY.js, or TAG.KEY.rR.js once update R revised it.
  auto named = [&](const std::string& key, uint32_t r) {
    std::string name = tag_;
    name.append(".").append(key);
    if (r != 0) name.append(".r").append(std::to_string(r));
    name.append(".js");
    return name;
  };
  auto revise = [&](const std::string& key, bool existed, const std::string& text) {
    auto found = live.revised.find(key);
    if (existed) superseded_.push_back(named(key, found != live.revised.end() ? found->second : 0));
    live.revised[key] = revision;
    return put(dir + named(key, revision), text);
  };
  for (uint32_t piece : pieces) {
    std::string words;
    for (uint32_t word : live.pieces[piece]) {
      if (live.lists[word].empty()) continue;
      if (!words.empty()) words += ",\n";
      appendjsonstring(words, *live.wordof[word]);
      words += ',';
      appendjsonstring(words, live.lists[word]);
    }
    const std::string text = "brindlemapSearchIndex({\"tag\":\"" + tag_ + "\",\"piece\":" +
                             std::to_string(piece) + ",\"words\":[" + words + "]});\n";
    if (int failed = revise(std::string("w").append(std::to_string(piece)), true, text)) {
      return failed;
    }
  }
  for (size_t display : live.dirtydisplays) {
    if (int failed = revise(std::string("d").append(std::to_string(display)), display < displays,
                            displaytext(display * kDisplayDocuments, nullptr))) {
      return failed;
    }
  }
  live.dirtydisplays.clear();
  live.documents = std::max(live.documents, docs_.size());
  live.originals = live.documents;
  if (live.revised.size() > kMostRevised || live.deadcount * 4 > docs_.size()) updatable_ = false;
  return put(kSearchIndexName, roottext(live.originals, live.firsts));
}

}  // namespace brindlemap
