// The search index of a tree: words counted as folders are read, scored and cut into pieces
// at the end.
//
// A word's postings in a piece are one string of searchencode.h's digits: its documents, in the
// order of their numbers, each with the level of its score; or grouped by level. A score is a
// BM25-style weight of the word in the document, idf included (so a query's score is the sum
// of its words' scores, read straight from the pieces): the title counts three times a
// saturated body, headings twice a mention in the text, each field normalised by its length.
// A list that begins with '~' is a common word's: only its kMostPostings best documents are
// there.
//
// Documents are numbered pages and their entries in walk order, then the pages of translated
// copies (a language folder whose removal names another page of the tree) and their entries:
// the root says where those begin, so the script can rank them after the originals.
#include "output/searchindex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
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
#include "text/jsontext.h"
#include "text/urltext.h"
#include "text/wordfold.h"

namespace brindlemap {

namespace {

constexpr size_t kExcerptBytes = 160;
// Changed whenever the files' form changes.
constexpr char kSearchFormat[] = "brindlemap search index 6";
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;
constexpr double kTitleWeight = 3.0;
constexpr double kHeadingWeight = 2.0;
constexpr double kStemWeight = 1.5;
constexpr double kNameWeight = 1.5;
constexpr double kEntryWeight = 0.3;
constexpr double kDefinesWeight = 0.5;
constexpr double kScale = 16.0;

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

// Calls f with each word of words (folded words joined by single spaces).
template <typename F>
void eachword(std::string_view words, F f) {
  for (size_t at = 0; at < words.size();) {
    const size_t end = std::min(words.find(' ', at), words.size());
    f(words.substr(at, end - at));
    at = end + 1;
  }
}

// FNV-1a, 64 bits: the tag of a run's files.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;  // a separator, so ("ab","c") differs from ("a","bc")
  }
};

}  // namespace

std::string searchlist(std::vector<std::pair<uint32_t, uint32_t>>& scored) {
  const bool common = scored.size() > kMostPostings;
  if (common) {
    std::nth_element(scored.begin(), scored.begin() + kMostPostings, scored.end(), searchbetter);
    scored.resize(kMostPostings);
  }
  // Renumbering keeps the originals' order and the copies': the list is mostly in order.
  if (!std::is_sorted(scored.begin(), scored.end())) std::sort(scored.begin(), scored.end());
  std::string list;
  appendsearchpostings(list, scored, common);
  return list;
}

uint64_t searchtextdigest(std::string_view text) {
  Hash hash;
  hash.add(text);
  return hash.h;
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

uint32_t SearchIndex::level(double idf, const uint32_t (&c)[3], double titlenorm,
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
  std::vector<uint32_t> ids(counted.size());
  size_t postings = 0;
  for (size_t i = 0; i < counted.size(); ++i) {
    Counted& c = counted[i];
    ids[i] = static_cast<uint32_t>(docs_.size());
    if (live_ != nullptr) {
      auto& mine = live_->folderdocs[c.page.folder];
      for (size_t j = 0; j <= c.entries.size(); ++j) mine.push_back(ids[i] + static_cast<uint32_t>(j));
    }
    docs_.push_back(std::move(c.page));
    postings += c.words.words.size();
    for (size_t j = 0; j < c.entries.size(); ++j) {
      c.entries[j].parent = ids[i];
      docs_.push_back(std::move(c.entries[j]));
      postings += c.entrywords[j].words.size();
    }
  }
  // A thread is worth starting for some ten thousand postings.
  const int jobs = static_cast<int>(std::min<size_t>(jobs_, 1 + postings / 10000));
  // A shard at a time through every document, so that what it touches stays near.
  takers_.each(WordTable::kShards, jobs, [&](size_t shard) {
    for (size_t i = 0; i < counted.size(); ++i) {
      words_.add(shard, ids[i], counted[i].words);
      for (size_t j = 0; j < counted[i].entrywords.size(); ++j) {
        words_.add(shard, ids[i] + 1 + static_cast<uint32_t>(j), counted[i].entrywords[j]);
      }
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
  // The tag's hash begins with the documents: hashed on a thread of its own while the rest is
  // made ready (nothing below changes a document's texts).
  Hash docshash;
  Background hashingdocs;
  hashingdocs.start([&] {
    // The form of the files too: a program that writes them otherwise names them otherwise,
    // so a page never mixes the pieces of two.
    docshash.add(kSearchFormat);
    for (const Doc& d : docs_) {
      docshash.add(d.href);
      docshash.add(d.title);
      docshash.add(d.excerpt);
      docshash.add(folders_[d.folder]);
    }
  });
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
    const double idf = std::log(1 + (static_cast<double>(n) - df + 0.5) / (df + 0.5));
    scored.clear();
    // The pages whose entries name the word, with how many do, in the order of the documents
    // (an entry comes after its page).
    std::vector<std::pair<uint32_t, uint32_t>> defining;
    const std::string_view bytes = term.bytes();
    uint32_t doc = 0;
    for (size_t at = 0; anyentry && at < bytes.size();) {
      doc += readvarint(bytes, at);
      uint32_t c[3];
      for (uint32_t& count : c) count = readvarint(bytes, at);
      if (!isentry[doc] || !entrynames(c)) continue;
      const uint32_t parent = weighing[doc].parent;
      if (defining.empty() || defining.back().first != parent) defining.emplace_back(parent, 0);
      ++defining.back().second;
    }
    size_t next = 0;
    doc = 0;
    for (size_t at = 0; at < bytes.size();) {
      doc += readvarint(bytes, at);
      uint32_t c[3];
      for (uint32_t& count : c) count = readvarint(bytes, at);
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

  // The lists are encoded on every thread while the caller's also hashes the postings for the
  // tag, in word order; a word's postings go once both have read them.
  const size_t wordcount = words.size();
  std::vector<std::string> lists(wordcount);
  std::vector<std::atomic<uint8_t>> readers(wordcount);
  auto release = [&](size_t i) {
    if (readers[i].fetch_add(1, std::memory_order_acq_rel) == 1) {
      words[i].data.reset();
    }
  };
  std::atomic<size_t> next{0};
  auto encodeall = [&] {
    Scored scored;
    for (size_t i; (i = next.fetch_add(1)) < wordcount;) {
      lists[i] = encode(words[i], scored, i);
      release(i);
    }
  };
  auto hashthenencode = [&] {
    hashingdocs.wait();
    Hash hash = docshash;
    for (size_t i = 0; i < wordcount; ++i) {
      hash.add(words[i].word);
      hash.add(words[i].bytes());
      release(i);
    }
    static const char kHex[] = "0123456789abcdef";
    tag_.clear();
    for (int shift = 60; shift >= 32; shift -= 4) tag_ += kHex[(hash.h >> shift) & 0xF];
    encodeall();
  };
  fanout(std::min<size_t>(jobs_, 1 + wordcount / 64) - 1, encodeall, hashthenencode);
  const std::string dir = std::string(kSearchPieceDir) + "/" + tag_ + ".";

  // The word pieces: words in order, a piece closed once it holds kPieceBytes of postings.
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
    pieceat += words[i].word.size() + lists[i].size() + 2;
    if (pieceat >= kPieceBytes) pieceat = 0;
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
  if (live_ != nullptr) live_->displays.assign((n + kDisplayDocuments - 1) / kDisplayDocuments, 0);
  auto displaypiece = [&](size_t first) {
    std::string text = displaytext(first, &order, folderlinks);
    // An update writes a display piece again only when its text changed.
    if (live_ != nullptr) live_->displays[first / kDisplayDocuments] = searchtextdigest(text);
    return text;
  };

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
  // Every piece made and put on the threads; once one fails no other is begun.
  const size_t pieces = wordpieces + (n + kDisplayDocuments - 1) / kDisplayDocuments;
  std::mutex failing;
  size_t failedat = SIZE_MAX;
  int failure = 0;
  std::atomic<bool> stop{false};
  foreachindex(pieces, jobs_, [&](size_t p) {
    if (stop.load(std::memory_order_relaxed)) return;
    int failed;
    if (p < wordpieces) {
      failed = put(dir + "w" + std::to_string(p) + ".js", wordpiece(p));
    } else {
      const size_t first = (p - wordpieces) * kDisplayDocuments;
      failed = put(dir + "d" + std::to_string(first / kDisplayDocuments) + ".js",
                   displaypiece(first));
    }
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
  std::string text = "brindlemapSearchIndex({\"tag\":\"" + tag_ + "\",\"display\":" +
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
  std::string text = "brindlemapSearchIndex({\"tag\":\"" + tag_ + "\",\"piece\":" +
                     std::to_string(p) + ",\"words\":";
  appendjsonstring(text, piece);
  return text + "});\n";
}

std::string SearchIndex::roottext(size_t n, size_t originals,
                                  const std::vector<std::string>& firsts) const {
  std::string root = kSearchIndexMark;
  root += "brindlemapSearchIndex({\"tag\":\"" + tag_ + "\",\"root\":{\"documents\":" +
          std::to_string(n) + ",\"originals\":" + std::to_string(originals) +
          ",\"display\":" + std::to_string(kDisplayDocuments) +
          ",\"step\":" + kSearchLevelStepText + ",\"pieces\":[";
  for (size_t i = 0; i < firsts.size(); ++i) {
    if (i != 0) root += ',';
    appendjsonstring(root, firsts[i]);
  }
  root += ']';
  if (live_ != nullptr && !live_->revised.empty()) {
    // The pieces updates replaced, each by the number of the update that wrote it last.
    root += ",\"revised\":{";
    bool first = true;
    for (const auto& [key, revision] : live_->revised) {
      if (!first) root += ',';
      first = false;
      appendjsonstring(root, key);
      root.append(":").append(std::to_string(revision));
    }
    root += '}';
  }
  root += "}});\n";
  return root;
}

}  // namespace brindlemap
