// The search index's documents: added, and their words counted, as folders are read.
//
// A word's postings in a piece are one string of searchencode.h's digits: its documents, in the
// order of their numbers, each with the level of its score; or grouped by level. A score is a
// BM25-style weight of the word in the document, idf included (so a query's score is the sum
// of its words' scores, read straight from the pieces): the title counts three times a
// saturated body, headings twice a mention in the text, each field normalised by its length.
// A list that begins with '~' is a common word's: only its kMostPostings best documents are
// there.
#include "output/searchindex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "output/cleantext.h"
#include "output/href.h"
#include "output/listing.h"
#include "output/searchencode.h"
#include "output/searchindex_internal.h"
#include "text/htmltext.h"
#include "text/fanout.h"
#include "text/urltext.h"
#include "text/wordfold.h"

namespace brindlemap {

namespace {

constexpr size_t kExcerptBytes = 160;

// The start of text, at most kExcerptBytes, cut after a whole word.
std::string_view excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return text;
  size_t cut = text.rfind(' ', kExcerptBytes);
  if (cut == std::string_view::npos || cut < kExcerptBytes / 2) {
    cut = kExcerptBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  return text.substr(0, cut);
}

// Whether scored's documents increase strictly.
bool inorder(const std::vector<std::pair<uint32_t, uint32_t>>& scored) {
  for (size_t i = 1; i < scored.size(); ++i) {
    if (scored[i - 1].first >= scored[i].first) return false;
  }
  return true;
}

// Calls f with each word of words (folded words joined by single spaces).
template <typename F>
void eachword(std::string_view words, F f) {
  for (size_t at = 0; at < words.size();) {
    const size_t end = std::min(words.find(' ', at), words.size());
    f(words.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace

std::string searchlist(std::vector<std::pair<uint32_t, uint32_t>>& scored) {
  const bool common = scored.size() > kMostPostings;
  if (common && inorder(scored)) {
    // The best in document order without sorting: the least level kept, and how many of it
    // (the first ones, as the lower documents go first), from the count of each level.
    std::array<size_t, kSearchLevels> count{};
    for (const auto& posting : scored) ++count[posting.second];
    uint32_t least = kSearchLevels - 1;
    size_t above = 0;
    while (above + count[least] < kMostPostings) above += count[least--];
    size_t take = kMostPostings - above;
    size_t kept = 0;
    for (const auto& posting : scored) {
      if (posting.second < least) continue;
      if (posting.second == least) {
        if (take == 0) continue;
        --take;
      }
      scored[kept++] = posting;
    }
    scored.resize(kept);
  } else {
    if (common) {
      std::nth_element(scored.begin(), scored.begin() + kMostPostings, scored.end(),
                       searchbetter);
      scored.resize(kMostPostings);
    }
    // Renumbering keeps the originals' order and the copies': the list is mostly in order.
    if (!std::is_sorted(scored.begin(), scored.end())) std::sort(scored.begin(), scored.end());
  }
  std::string list;
  appendsearchpostings(list, scored, common);
  return list;
}

uint64_t searchtextdigest(std::string_view text) {
  Hash hash;
  hash.add(text);
  return hash.h;
}

std::string searchpiecedigest(std::string_view text) {
  uint64_t h = searchtextdigest(text);
  // FNV's last bytes move its low bits least: mixed first, then 5 bits a letter.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  static const char kLetters[] = "0123456789abcdefghijklmnopqrstuv";
  std::string name(kSearchNameSize, '0');
  for (size_t i = 0; i < kSearchNameSize; ++i) name[i] = kLetters[(h >> (59 - 5 * i)) & 31];
  return name;
}

std::vector<std::string> SearchIndex::piecefiles() const {
  std::vector<std::string> files;
  for (size_t p = 0; p < wordnames_.size(); ++p) {
    files.push_back(searchpiecefile('w', p, wordnames_[p]));
  }
  for (size_t d = 0; d < displaynames_.size(); ++d) {
    files.push_back(searchpiecefile('d', d, displaynames_[d]));
  }
  return files;
}

void SearchIndex::norms(const Doc& d, const double (&average)[2][3], double& title,
                        double& body) {
  const int k = d.kind == 0 ? 0 : 1;
  auto norm = [](double length, double avg) { return kK1 * (1 - kB + kB * length / avg); };
  title = norm(d.lengths[0], average[k][0]);
  body = k == 0 ? norm(d.lengths[2] + kHeadingWeight * d.lengths[1],
                       average[0][2] + kHeadingWeight * average[0][1])
                : norm(d.lengths[1], average[1][1]);
}

double SearchIndex::entryweight(size_t entries) { return kEntryWeight * std::log2(1.0 + entries); }

bool islanguagefolder(std::string_view name) {
  // The languages documentation is commonly translated into, with an optional region.
  static const std::unordered_set<std::string_view> kLanguages = {
      "ar", "bg", "bn", "ca", "cs", "da", "de", "el", "es", "et", "fa", "fi", "fr", "he",
      "hi", "hu", "it", "ja", "ko", "lt", "lv", "nb", "nl", "pl", "pt", "ro", "ru", "sk",
      "sl", "sr", "sv", "ta", "th", "tr", "uk", "vi", "zh"};
  const size_t dash = name.find_first_of("-_");
  const std::string_view language = name.substr(0, dash);
  if (!kLanguages.count(language)) return false;
  if (dash == std::string_view::npos) return true;
  const std::string_view region = name.substr(dash + 1);
  if (region.size() < 2 || region.size() > 4) return false;
  return std::all_of(region.begin(), region.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

size_t SearchIndex::addfolder(std::string_view path) {
  if (live_ != nullptr) {
    settle();
    return livefolder(*live_, path);
  }
  folders_.emplace_back(path);
  return folders_.size() - 1;
}

void SearchIndex::count(size_t folder, const SearchPage& page, WordCounter& counter,
                        Counted& out) {
  Doc& d = out.page;
  d.folder = static_cast<uint32_t>(folder);
  d.href = page.href;
  d.title = page.title;
  // The snippet's text: the description, which says what the page is about, then the body.
  if (page.description.empty()) {
    d.excerpt = excerpt(page.text);
  } else {
    std::string both = std::string(page.description);
    if (!page.text.empty()) both.append(" ").append(page.text.substr(0, kExcerptBytes));
    d.excerpt = excerpt(both);
  }
  {
    // The file name's last word: documentation names a page after what it is about
    // (json.html, struct.Arc.html), and a word that names the page counts more.
    std::string_view file = page.href.substr(0, page.href.find('#'));
    file = file.substr(file.rfind('/') + 1);
    file = file.substr(0, file.rfind('.'));
    foldwords(file, [&](std::string_view word) { d.stem = word; });
    // Its name: the last dotted part, joined ("struct.Arc" is arc, "asyncio-dev" asynciodev).
    foldwords(file.substr(file.rfind('.') + 1), [&](std::string_view word) { d.name += word; });
  }
  // Titles and headings with the joined forms of their hyphenated, slashed and underscored
  // words ("f-string" as "fstring" too): readers type them either way. Other spellings of
  // words already counted, they do not lengthen their field.
  uint32_t joined[3] = {};
  std::set<std::string, std::less<>> names;  // the joined forms of the page's titles, headings
  auto add = [&](std::string_view text, int field) {
    counter.add(text, field);
    if (field == 2) return;
    const std::string forms = joinedwords(text);
    if (forms.empty()) return;
    counter.add(forms, field);
    eachword(forms, [&](std::string_view word) {
      ++joined[field];
      names.emplace(word);
    });
  };
  auto unjoined = [&](uint16_t (&lengths)[3]) {
    for (int f = 0; f < 3; ++f) {
      lengths[f] = static_cast<uint16_t>(lengths[f] - std::min<uint32_t>(lengths[f], joined[f]));
      joined[f] = 0;
    }
  };
  add(page.title, 0);
  if (!page.heading.empty() && foldedwords(page.heading) != foldedwords(page.title)) {
    add(page.heading, 1);
  }
  if (page.anchors != nullptr) {
    for (const Anchor& a : *page.anchors) add(a.text.text, 1);
  }
  add(page.description, 2);
  add(page.text, 2);
  if (!names.empty()) {
    // The text's spellings of those names too ("PL/pgSQL" in the text of the page titled so),
    // but no other joined form of the text: there they are mostly paths and names of code, and
    // cost more than they find (even the hyphenated ones alone: a tenth more index on the
    // PostgreSQL documentation). These add no word the page does not have already.
    std::string spelled;
    auto spellings = [&](std::string_view text) {
      eachword(joinedwords(text), [&](std::string_view word) {
        if (names.find(word) == names.end()) return;
        spelled.append(word).push_back(' ');
        ++joined[2];
      });
    };
    spellings(page.description);
    spellings(page.text);
    if (!spelled.empty()) counter.add(spelled, 2);
  }
  out.words = counter.finish();
  std::copy(std::begin(out.words.lengths), std::end(out.words.lengths), d.lengths);
  unjoined(d.lengths);
  if (page.anchors == nullptr) return;
  const bool absolute = page.href.find("://") != std::string_view::npos;
  const std::string titlewords = foldedwords(page.title);
  for (const Anchor& a : *page.anchors) {
    if (a.level == 1 || a.id.empty() || a.text.empty() || absolute) continue;
    // A heading that repeats the page's title finds nothing the page does not.
    if (foldedwords(a.text.text) == titlewords) continue;
    Doc& e = out.entries.emplace_back();
    e.folder = static_cast<uint32_t>(folder);
    e.kind = a.level == 0 ? 2 : 1;
    const std::string_view base = page.href.substr(0, page.href.find('#'));
    e.href = std::string(base) + "#" + hrefescaped(a.id.text);
    e.title = a.text.text;
    add(a.text.text, 0);
    // The id's words too: "json.dumps", "method.push" name what the text may spell otherwise.
    if (foldedwords(a.id.text) != foldedwords(a.text.text)) counter.add(a.id.text, 0);
    // Another id it goes by, a label its authors chose ("f-strings" for "Formatted string
    // literals"): a name readers type, either way they spell it. Only its words that the
    // entry lacks, and as other spellings they do not lengthen the title.
    if (!a.also.empty()) {
      std::set<std::string, std::less<>> known;
      auto have = [&](std::string_view word) { known.emplace(word); };
      foldwords(a.text.text, have);
      foldwords(a.id.text, have);
      std::string extra;
      auto keep = [&](std::string_view word) {
        if (known.find(word) != known.end()) return;
        extra.append(word).push_back(' ');
        ++joined[0];
      };
      eachword(foldedwords(a.also.text), keep);
      eachword(joinedwords(a.also.text), keep);
      if (!extra.empty()) counter.add(extra, 0);
    }
    // And apart, to tell what the entry names (entrynames()) from what its text only mentions:
    // the id's words, and the text's words that its id holds run together
    // ("all_fs_filehandlereadfileoptions" names readfile, "ientry-id10216" names nothing).
    std::string squashed = foldedwords(a.id.text);
    std::erase(squashed, ' ');
    std::string named = foldedwords(a.id.text);
    foldwords(a.text.text, [&](std::string_view word) {
      if (squashed.find(word) != std::string::npos) named.append(" ").append(word);
    });
    counter.add(named, 2);
    add(page.title, 1);
    CountedWords& words = out.entrywords.emplace_back(counter.finish());
    std::copy(std::begin(words.lengths), std::end(words.lengths), e.lengths);
    unjoined(e.lengths);
  }
}

void SearchIndex::take(std::vector<Counted>& counted) {
  // Numbers first, in the order of the documents; then each shard of the table takes every
  // document's words of its own, the shards on several threads.
  std::vector<std::pair<uint32_t, const CountedWords*>> all;  // by number: each one's words
  size_t postings = 0;
  for (Counted& c : counted) {
    const uint32_t id = static_cast<uint32_t>(docs_.size());
    if (live_ != nullptr) {
      auto& mine = live_->folderdocs[c.page.folder];
      for (size_t j = 0; j <= c.entries.size(); ++j) mine.push_back(id + static_cast<uint32_t>(j));
    }
    docs_.push_back(std::move(c.page));
    all.emplace_back(id, &c.words);
    postings += c.words.words.size();
    for (size_t j = 0; j < c.entries.size(); ++j) {
      c.entries[j].parent = id;
      docs_.push_back(std::move(c.entries[j]));
      all.emplace_back(id + 1 + static_cast<uint32_t>(j), &c.entrywords[j]);
      postings += c.entrywords[j].words.size();
    }
  }
  // A thread is worth starting for some ten thousand postings.
  const int jobs = static_cast<int>(std::min<size_t>(jobs_, 1 + postings / 10000));
  // A shard at a time through every document, so that what it touches stays near; what the
  // next documents hold of it is asked for ahead, as each lies apart.
  takers_.each(WordTable::kShards, jobs, [&](size_t shard) {
    for (size_t i = 0; i < all.size(); ++i) {
      if (i + 2 < all.size()) WordTable::expectshard(shard, *all[i + 2].second);
      if (i + 1 < all.size()) WordTable::expectwords(shard, *all[i + 1].second);
      words_.add(shard, all[i].first, *all[i].second);
    }
  });
}

size_t SearchIndex::size() {
  settle();
  livesettle();
  return docs_.size();
}

size_t SearchIndex::add(size_t folder, const SearchPage& page) {
  settle();
  std::vector<Counted> counted(1);
  WordCounter counter;
  count(folder, page, counter, counted[0]);
  const size_t id = docs_.size();
  take(counted);
  return id;
}

void SearchIndex::addlisting(const Listing& listing, std::string_view path) {
  // An update takes the folder in later (livesettle), once the pages are in place.
  const bool update = live_ != nullptr && live_->written;
  const size_t folder = update ? 0 : addfolder(path);
  const std::string prefix = path.empty() ? "" : pathhref(path) + "/";
  std::vector<std::string> titles;
  titles.reserve(listing.documents.size());
  for (const ListedDocument& d : listing.documents) {
    const Document& doc = d.entry->document;
    titles.push_back(doc.shown.empty() ? plaintext(d.titlehtml()) : std::string(doc.shown.text));
  }
  std::vector<std::string_view> views(titles.begin(), titles.end());
  const size_t shared = titlesuffix(views);
  if (shared != 0) {
    const std::string suffix = titles[0].substr(titles[0].size() - shared);
    if (std::find(suffixes_.begin(), suffixes_.end(), suffix) == suffixes_.end() &&
        suffixes_.size() < 16) {
      suffixes_.push_back(suffix);
    }
  }
  // The texts are copied (the listing goes once this returns); the copies are counted, and
  // taken in folder order, while the run goes on.
  const size_t n = listing.documents.size();
  auto pending = std::make_shared<std::vector<Pending>>(n);
  copiers_.each(n, static_cast<int>(std::min<size_t>(jobs_, 1 + n / 64)), [&](size_t i) {
    const ListedDocument& d = listing.documents[i];
    Pending& p = (*pending)[i];
    std::string_view title = titles[i];
    if (shared != 0) title.remove_suffix(shared);
    const Document& doc = d.entry->document;
    const bool absolute = d.link.find("://") != std::string::npos;
    p.href = absolute ? d.link : prefix + pathhref(d.file());
    p.title = title.empty() ? std::string(d.file()) : std::string(title);
    p.text = doc.text.text;
    p.description = plaintext(d.descriptionhtml());
    p.heading = doc.heading.text;
    p.anchors = doc.anchors;
    // A folder whose titles share no suffix may still hold one that other folders' titles
    // share: write() drops it once every folder is known.
    p.unsuffixed = shared == 0 && !title.empty();
  });
  if (update) {
    live_->queued.emplace_back(std::string(path), std::move(pending));
    return;
  }
  counting_.start([this, folder, pending] {
    const size_t count = pending->size();
    std::vector<Counted> counted(count);
    std::atomic<size_t> next{0};
    auto work = [&] {
      WordCounter counter;
      for (size_t i; (i = next.fetch_add(1)) < count;) {
        Pending& p = (*pending)[i];
        SearchIndex::count(folder, p.page(), counter, counted[i]);
        counted[i].page.unsuffixed = p.unsuffixed;
        // The texts go as soon as they are counted.
        p = Pending();
      }
    };
    // A thread is worth starting for a few documents.
    counters_.run(std::min<size_t>(jobs_, 1 + count / 4) - 1, work);
    // Taken on a thread of its own, so that the next folder is counted meanwhile; the takes
    // still run one after another, in folder order. Handed over in a member, not a shared
    // pointer: nothing is left for the threads to share once the take before has ended.
    taking_.wait();
    taken_ = std::move(counted);
    taking_.start([this] {
      take(taken_);
      taken_.clear();
    });
  });
}

}  // namespace brindlemap
