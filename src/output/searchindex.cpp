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
#include <cmath>
#include <set>
#include <string>
#include <unordered_set>

#include "output/cleantext.h"
#include "output/href.h"
#include "output/listing.h"
#include "output/searchencode.h"
#include "text/htmltext.h"
#include "text/jsontext.h"
#include "text/urltext.h"
#include "text/wordfold.h"

namespace brindlemap {

namespace {

constexpr size_t kExcerptBytes = 160;
// Changed whenever the files' form changes.
constexpr char kSearchFormat[] = "brindlemap search index 3";
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;
constexpr double kTitleWeight = 3.0;
constexpr double kHeadingWeight = 2.0;
constexpr double kStemWeight = 1.5;
constexpr double kEntryWeight = 0.3;
constexpr double kScale = 16.0;

uint32_t readvarint(const std::string& bytes, size_t& at) {
  uint32_t n = 0;
  int shift = 0;
  for (;;) {
    const unsigned char b = static_cast<unsigned char>(bytes[at++]);
    n |= static_cast<uint32_t>(b & 0x7F) << shift;
    if (b < 0x80) return n;
    shift += 7;
  }
}

void appendbytevarint(std::string& out, uint32_t n) {
  while (n >= 0x80) {
    out += static_cast<char>(0x80 | (n & 0x7F));
    n >>= 7;
  }
  out += static_cast<char>(n);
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

uint16_t clamp16(size_t n) { return static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)); }

// FNV-1a, 64 bits: the tag of a run's files.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  void add(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;  // a separator, so ("ab","c") differs from ("a","bc")
  }
};

}  // namespace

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
  folders_.emplace_back(path);
  return folders_.size() - 1;
}

void SearchIndex::addwords(uint32_t doc, std::string_view text, int field) {
  const size_t n = foldwords(text, [&](std::string_view word) {
    auto it = words_.find(word);
    if (it == words_.end()) {
      it = words_.emplace(std::string(word), static_cast<uint32_t>(terms_.size())).first;
      terms_.emplace_back();
    }
    Postings& p = terms_[it->second];
    if (p.seen != doc + 1) {
      p.seen = doc + 1;
      p.slot = static_cast<uint32_t>(counting_.size());
      counting_.push_back({it->second, 0, 0, 0});
    }
    ++counting_[p.slot][field + 1];
  });
  Doc& d = docs_[doc];
  d.lengths[field] = clamp16(d.lengths[field] + n);
}

void SearchIndex::flushdoc(uint32_t doc) {
  for (const auto& counts : counting_) {
    Postings& p = terms_[counts[0]];
    appendbytevarint(p.bytes, doc - p.last);
    p.last = doc;
    ++p.count;
    for (int f = 1; f < 4; ++f) appendbytevarint(p.bytes, counts[f]);
  }
  counting_.clear();
}

size_t SearchIndex::add(size_t folder, const SearchPage& page) {
  const uint32_t id = static_cast<uint32_t>(docs_.size());
  Doc& d = docs_.emplace_back();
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
  }
  addwords(id, page.title, 0);
  if (!page.heading.empty() && foldedwords(page.heading) != foldedwords(page.title)) {
    addwords(id, page.heading, 1);
  }
  if (page.anchors != nullptr) {
    for (const Anchor& a : *page.anchors) addwords(id, a.text.text, 1);
  }
  addwords(id, page.description, 2);
  addwords(id, page.text, 2);
  flushdoc(id);
  if (page.anchors == nullptr) return id;
  const bool absolute = page.href.find("://") != std::string_view::npos;
  const std::string titlewords = foldedwords(page.title);
  for (const Anchor& a : *page.anchors) {
    if (a.level == 1 || a.id.empty() || a.text.empty() || absolute) continue;
    // A heading that repeats the page's title finds nothing the page does not.
    if (foldedwords(a.text.text) == titlewords) continue;
    const uint32_t entry = static_cast<uint32_t>(docs_.size());
    Doc& e = docs_.emplace_back();
    e.folder = static_cast<uint32_t>(folder);
    e.parent = id;
    e.kind = a.level == 0 ? 2 : 1;
    const std::string_view base = page.href.substr(0, page.href.find('#'));
    e.href = std::string(base) + "#" + hrefescaped(a.id.text);
    e.title = a.text.text;
    addwords(entry, a.text.text, 0);
    // The id's words too: "json.dumps", "method.push" name what the text may spell otherwise.
    if (foldedwords(a.id.text) != foldedwords(a.text.text)) addwords(entry, a.id.text, 0);
    addwords(entry, page.title, 1);
    flushdoc(entry);
  }
  return id;
}

void SearchIndex::addlisting(const Listing& listing, std::string_view path) {
  const size_t folder = addfolder(path);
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
  for (size_t i = 0; i < listing.documents.size(); ++i) {
    const ListedDocument& d = listing.documents[i];
    std::string_view title = titles[i];
    if (shared != 0) title.remove_suffix(shared);
    const std::string file = title.empty() ? std::string(d.file()) : std::string();
    const Document& doc = d.entry->document;
    const std::string description = plaintext(d.descriptionhtml());
    const bool absolute = d.link.find("://") != std::string::npos;
    const std::string href = absolute ? d.link : prefix + pathhref(d.file());
    SearchPage page;
    page.href = href;
    page.title = title.empty() ? std::string_view(file) : title;
    page.text = doc.text.text;
    page.description = description;
    page.heading = doc.heading.text;
    page.anchors = &doc.anchors;
    const size_t id = add(folder, page);
    // A folder whose titles share no suffix may still hold one that other folders' titles
    // share: write() drops it once every folder is known.
    if (shared == 0 && !title.empty()) docs_[id].unsuffixed = true;
  }
}

int SearchIndex::write(
    const std::function<int(const std::string& name, const std::string& text)>& put) {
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

  std::vector<std::pair<const std::string*, uint32_t>> words;
  words.reserve(words_.size());
  for (const auto& [word, number] : words_) words.emplace_back(&word, number);
  std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
    return *a.first < *b.first;
  });

  Hash hash;
  // The form of the files too: a program that writes them otherwise names them otherwise, so a
  // page never mixes the pieces of two.
  hash.add(kSearchFormat);
  for (const Doc& d : docs_) {
    hash.add(d.href);
    hash.add(d.title);
    hash.add(d.excerpt);
    hash.add(folders_[d.folder]);
  }
  for (const auto& [word, number] : words) {
    hash.add(*word);
    hash.add(terms_[number].bytes);
  }
  static const char kHex[] = "0123456789abcdef";
  tag_.clear();
  for (int shift = 60; shift >= 32; shift -= 4) tag_ += kHex[(hash.h >> shift) & 0xF];
  const std::string dir = std::string(kSearchPieceDir) + "/" + tag_ + ".";

  std::vector<uint32_t> entries(n, 0);  // per page, its entries
  for (const Doc& d : docs_) {
    if (d.kind != 0) ++entries[d.parent];
  }
  auto saturated = [](double tf, double length, double avg) {
    if (tf == 0) return 0.0;
    return tf * (kK1 + 1) / (tf + kK1 * (1 - kB + kB * length / avg));
  };
  std::vector<std::string> firsts;
  std::string piece;
  size_t pieceat = 0;  // bytes of postings in the piece
  auto closepiece = [&]() {
    if (pieceat == 0) return 0;
    const std::string name = dir + "w" + std::to_string(firsts.size() - 1) + ".js";
    std::string text = "brindlemapSearchIndex({\"tag\":\"" + tag_ + "\",\"piece\":" +
                       std::to_string(firsts.size() - 1) + ",\"words\":";
    appendjsonstring(text, piece);
    text += "});\n";
    piece.clear();
    pieceat = 0;
    return put(name, text);
  };
  std::vector<std::pair<uint32_t, uint32_t>> scored;
  std::string_view previous;
  for (const auto& [word, number] : words) {
    Postings& p = terms_[number];
    const double df = p.count;
    const double idf = std::log(1 + (static_cast<double>(n) - df + 0.5) / (df + 0.5));
    scored.clear();
    uint32_t doc = 0;
    for (size_t at = 0; at < p.bytes.size();) {
      doc += readvarint(p.bytes, at);
      uint32_t c[3];
      for (uint32_t& count : c) count = readvarint(p.bytes, at);
      const Doc& d = docs_[doc];
      const int k = d.kind == 0 ? 0 : 1;
      const double title = saturated(c[0], d.lengths[0], average[k][0]);
      const double body = k == 0 ? saturated(c[2] + kHeadingWeight * c[1],
                                             d.lengths[2] + kHeadingWeight * d.lengths[1],
                                             average[0][2] + kHeadingWeight * average[0][1])
                                 : saturated(c[1], d.lengths[1], average[1][1]);
      // A word that names the page counts more: its file name's last word, and a title word
      // of a page that defines many entries (the reference page of what its title names,
      // before a tutorial of the same title).
      double named = 0;
      if (d.kind == 0 && d.stem == *word) named += kStemWeight;
      if (d.kind == 0 && c[0] != 0) named += kEntryWeight * std::log2(1.0 + entries[doc]);
      const double score = idf * (body + kTitleWeight * title + named) * kScale;
      scored.emplace_back(renumbered[doc], searchlevel(score));
    }
    std::string().swap(p.bytes);
    const bool common = scored.size() > kMostPostings;
    if (common) {
      std::nth_element(scored.begin(), scored.begin() + kMostPostings, scored.end(),
                       [](const auto& a, const auto& b) {
                         return a.second != b.second ? a.second > b.second : a.first < b.first;
                       });
      scored.resize(kMostPostings);
    }
    std::sort(scored.begin(), scored.end());
    std::string list;
    appendsearchpostings(list, scored, common);
    // A piece begins at the shortest start of its first word that sorts after the word
    // before: the root lists one per piece.
    if (pieceat == 0) {
      firsts.emplace_back(firsts.empty() ? std::string_view() : searchseparator(previous, *word));
    }
    // One string for the piece, each word (by what it shares with the one before) and its list
    // after a space: neither holds one.
    if (!piece.empty()) piece += ' ';
    appendsearchword(piece, pieceat == 0 ? std::string_view() : previous, *word);
    piece.append(" ").append(list);
    pieceat += word->size() + list.size() + 2;
    previous = *word;
    if (pieceat >= kPieceBytes) {
      if (int failed = closepiece()) return failed;
    }
  }
  if (int failed = closepiece()) return failed;
  terms_.clear();
  words_.clear();

  // The display pieces: each a table of its folders (path and link) and of the pages its
  // entries belong to. A link is kept from its folder's link on, its folder written as -1-f
  // when it is not below it (an absolute link).
  std::vector<std::string> folderlinks(folders_.size());
  for (size_t f = 0; f < folders_.size(); ++f) {
    if (!folders_[f].empty()) folderlinks[f] = pathhref(folders_[f]) + "/";
  }
  for (size_t first = 0; first < n; first += kDisplayDocuments) {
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
      const Doc& d = docs_[order[i]];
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
    if (int failed = put(dir + "d" + std::to_string(first / kDisplayDocuments) + ".js", text)) {
      return failed;
    }
  }

  std::string root = kSearchIndexMark;
  root += "brindlemapSearchIndex({\"tag\":\"" + tag_ + "\",\"root\":{\"documents\":" +
          std::to_string(n) + ",\"originals\":" + std::to_string(originals) +
          ",\"display\":" + std::to_string(kDisplayDocuments) +
          ",\"step\":" + kSearchLevelStepText + ",\"pieces\":[";
  for (size_t i = 0; i < firsts.size(); ++i) {
    if (i != 0) root += ',';
    appendjsonstring(root, firsts[i]);
  }
  root += "]}});\n";
  return put(kSearchIndexName, root);
}

}  // namespace brindlemap
