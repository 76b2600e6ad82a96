// Tests for the search index: its files, the words' postings and scores, and awkward texts.
#include "output/searchindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "output/listing.h"
#include "output/searchencode.h"
#include "output/searchindex_internal.h"

using namespace brindlemap;

namespace {

// The value of a digit of the postings (searchencode.h).
uint32_t value(char c) {
  for (uint32_t v = 0; v < kSearchRadix; ++v) {
    if (searchdigit(v) == c) return v;
  }
  ADD_FAILURE() << "not a digit: " << c;
  return 0;
}

std::map<std::string, std::string> written(SearchIndex& index) {
  std::map<std::string, std::string> files;
  std::vector<std::string> order;
  EXPECT_EQ(index.write([&](const std::string& name, const std::string& text) {
    files[name] = text;
    order.push_back(name);
    return 0;
  }), 0);
  // The root last, once its pieces are there (an update that changed nothing puts nothing).
  EXPECT_TRUE(order.empty() || order.back() == kSearchIndexName);
  return files;
}

// The words of the word pieces, each with its list, as the script reads them.
std::map<std::string, std::string> wordlists(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> lists;
  for (const auto& [name, text] : files) {
    if (name.find("/w") == std::string::npos) continue;
    const std::string key = "\"words\":\"";
    const size_t from = text.find(key) + key.size();
    const std::string all = text.substr(from, text.rfind("\"});") - from);
    std::string previous;
    for (size_t at = 0; at < all.size();) {
      const size_t space = all.find(' ', at);
      const size_t end = all.find(' ', space + 1);
      // ASCII words only: a unit is a byte.
      std::string word = previous.substr(0, value(all[at])) + all.substr(at + 1, space - at - 1);
      lists[word] = all.substr(space + 1, end == std::string::npos ? end : end - space - 1);
      previous = word;
      at = end == std::string::npos ? all.size() : end + 1;
    }
  }
  return lists;
}

// The postings of word in the files, as (document, level) pairs by document; common set when
// pruned.
std::vector<std::pair<uint32_t, uint32_t>> postings(const std::map<std::string, std::string>& files,
                                                    const std::string& word, bool* common = nullptr) {
  const auto lists = wordlists(files);
  const auto it = lists.find(word);
  if (it == lists.end()) return {};
  std::string list = it->second;
  if (common) *common = !list.empty() && list[0] == '~';
  if (!list.empty() && list[0] == '~') list.erase(0, 1);
  const bool grouped = !list.empty() && list[0] == '|';
  if (grouped) list.erase(0, 1);
  size_t i = 0;
  auto number = [&]() {
    uint32_t n = 0;
    uint32_t scale = 1;
    uint32_t v;
    while ((v = value(list[i++])) >= 45) {
      n += (v - 45) * scale;
      scale *= 45;
    }
    return n + v * scale;
  };
  std::vector<std::pair<uint32_t, uint32_t>> out;
  uint32_t doc = 0;
  while (i < list.size()) {
    if (grouped) {
      const uint32_t level = value(list[i++]);
      doc = 0;
      for (uint32_t count = number(); count > 0; --count) out.emplace_back(doc += number(), level);
    } else {
      doc += number();
      out.emplace_back(doc, value(list[i++]));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

SearchPage page(std::string_view href, std::string_view title, std::string_view text,
                const std::vector<Anchor>* anchors = nullptr) {
  SearchPage p;
  p.href = href;
  p.title = title;
  p.text = text;
  p.anchors = anchors;
  return p;
}

TEST(SearchIndex, RootPiecesAndDisplay) {
  SearchIndex index;
  const size_t top = index.addfolder("");
  const size_t sub = index.addfolder("std/col");
  const std::vector<Anchor> anchors = {{"top", "Guide", 1},
                                       {"json.dumps", "json.dumps(obj)", 0},
                                       {"a b\"", "Install it", 2},
                                       {"again", "GUIDE", 2}};
  index.add(top, page("guide.html", "Guide", "Read \xc3\xa9" "cole first.", &anchors));
  index.add(sub, page("std/col/vec.html", "Vec", "A growable array."));
  index.add(sub, page("https://example.org/x.html", "Away", ""));
  // The first heading (level 1) is the page itself, and one repeating its title finds nothing
  // the page does not: two entries.
  EXPECT_EQ(index.size(), 5u);
  auto files = written(index);
  const std::vector<std::string> pieces = index.piecefiles();
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_EQ(files.size(), 3u);
  // Each piece named by a digest of its text; the root names both.
  const std::string w0 = pieces[0], d0 = pieces[1];
  ASSERT_TRUE(w0.starts_with("w0.") && w0.ends_with(".js") && w0.size() == 3 + kSearchNameSize + 3)
      << w0;
  ASSERT_TRUE(d0.starts_with("d0.")) << d0;
  EXPECT_TRUE(index.current(w0));
  EXPECT_TRUE(index.current(d0));
  EXPECT_FALSE(index.current(std::string("w1.").append(w0.substr(3))));
  EXPECT_FALSE(index.current("w0." + std::string(kSearchNameSize, '0') + ".js"));
  // The statistics the scores were weighed with: 5 documents, then the average lengths (the
  // pages' titles one word each first).
  std::string root = files[kSearchIndexName];
  const std::string scoring = "\"scoring\":{\"documents\":5,\"lengths\":[1,";
  const size_t at = root.find(scoring);
  ASSERT_NE(at, std::string::npos) << root;
  root.erase(at, root.find("]},", at) + 3 - at);
  EXPECT_EQ(root,
            std::string(kSearchIndexMark) +
                "brindlemapSearchIndex({\"root\":{\"documents\":5,\"originals\":5,\"display\":128,"
                "\"step\":1.0978,\"pieces\":[\"\"],\"namesize\":" + std::to_string(kSearchNameSize) + ",\"names\":\"" +
                w0.substr(3, kSearchNameSize) + d0.substr(3, kSearchNameSize) + "\"}});\n");
  // Links below their folder's link, an entry by its id and its page, an absolute link whole.
  EXPECT_EQ(files["search-index/" + d0],
            "brindlemapSearchIndex({\"display\":0,\"folders\":[[\"\",\"\"],[\"std/col\",\"std/col/\"]],"
                "\"labels\":[[0,\"guide.html\",\"Guide\"]],\"documents\":[\n"
                "[0,\"guide.html\",\"Guide\",\"Read \xc3\xa9" "cole first.\"],\n"
                "[\"json.dumps\",\"json.dumps(obj)\",2,0],\n"
                "[\"a%20b%22\",\"Install it\",1,0],\n"
                "[1,\"vec.html\",\"Vec\",\"A growable array.\"],\n"
                "[-2,\"https://example.org/x.html\",\"Away\"]]});\n");
  const std::string& words = files["search-index/" + w0];
  EXPECT_EQ(words.rfind("brindlemapSearchIndex({\"piece\":0,\"words\":\"", 0), 0u);
  // Folded words, each with its documents: the entry has its id's words and its page's title.
  const auto lists = wordlists(files);
  EXPECT_TRUE(lists.count("ecole"));
  EXPECT_TRUE(lists.count("away"));
  EXPECT_FALSE(lists.count("Guide"));
  // "dumps": the page's heading and, above it, the entry's own title.
  const auto dumps = postings(files, "dumps");
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[1].first, 1u);
  EXPECT_GT(dumps[1].second, dumps[0].second);
  ASSERT_EQ(postings(files, "guide").size(), 3u);  // the page and its two entries
  EXPECT_EQ(postings(files, "growable")[0].first, 3u);
}

TEST(SearchIndex, Scores) {
  SearchIndex index;
  const size_t f = index.addfolder("");
  index.add(f, page("0.html", "Tokio", "tokio runs tasks"));                         // 0
  index.add(f, page("1.html", "Tokio and other runtimes of the world", "tokio"));   // 1
  index.add(f, page("2.html", "Runtimes", "tokio tokio tokio tokio tokio tokio"));  // 2
  index.add(f, page("3.html", "Other", "unrelated words"));                         // 3
  index.add(f, page("4.html", "Other", "tokio"));                                   // 4
  auto files = written(index);
  const auto tokio = postings(files, "tokio");
  ASSERT_EQ(tokio.size(), 4u);
  std::map<uint32_t, uint32_t> score(tokio.begin(), tokio.end());
  // A title above any number of mentions, a short title above a long one, more mentions above
  // one; every score above zero.
  EXPECT_GT(score[0], score[1]);
  EXPECT_GT(score[1], score[2]);
  EXPECT_GT(score[2], score[4]);
  EXPECT_GT(score[4], 0u);
  // A rarer word weighs more.
  EXPECT_GT(postings(files, "unrelated")[0].second, score[4]);
}

TEST(SearchIndex, APageWhoseEntriesNameAWordIsAboutIt) {
  SearchIndex index;
  const size_t f = index.addfolder("");
  // The same title, text and headings: only the second page's entries name "tool" (by their
  // ids).
  const std::vector<Anchor> naming = {{"tool.run", "run()", 0}, {"tool.stop", "stop()", 0},
                                      {"tool.wait", "wait()", 0}};
  const std::vector<Anchor> other = {{"x.run", "run()", 0}, {"x.stop", "stop()", 0},
                                     {"x.wait", "wait()", 0}};
  index.add(f, page("a.html", "Tool guide", "tool", &other));    // 0, entries 1-3
  index.add(f, page("b.html", "Tool guide", "tool", &naming));   // 4, entries 5-7
  auto files = written(index);
  std::map<uint32_t, uint32_t> score;
  for (const auto& [doc, level] : postings(files, "tool")) score[doc] = level;
  EXPECT_GT(score[4], score[0]);
}

TEST(SearchIndex, WhatNamesAPageCountsMore) {
  // Each case: two pages alike but for what names the page; the word scores more in the
  // first, or (equal) the same in both.
  struct Case {
    const char* why;
    const char* word;
    std::array<const char*, 2> hrefs, titles, texts;
    std::vector<Anchor> anchors[2];
    bool equal;
  };
  const std::vector<Case> cases = {
      {"the file's whole name before a name that only ends in it", "asyncio",
       {"asyncio.html", "using-asyncio.html"}, {"Asyncio", "Asyncio"}, {"asyncio", "asyncio"}, {}, false},
      {"a kind before the name is not part of it", "arc",
       {"struct.Arc.html", "arc.html"}, {"Arc", "Arc"}, {"arc", "arc"}, {}, true},
      {"the text's spellings of a joined name of the title", "plpgsql",
       {"a.html", "b.html"}, {"PL/pgSQL", "PL/pgSQL"}, {"PL/pgSQL runs PL/pgSQL", "it runs"}, {}, false},
      {"a joined form does not lengthen its title", "streams",
       {"a.html", "b.html"}, {"I/O streams", "in out streams"}, {"", ""}, {}, true},
      {"entries whose ids hold the word, not only their texts", "tool",
       {"a.html", "b.html"}, {"Tools", "Tools"}, {"tool", "tool"},
       {{{"tool.run", "tool run", 0}, {"tool.stop", "tool stop", 0}},
        {{"ientry-1", "tool run", 0}, {"ientry-2", "tool stop", 0}}}, false},
      {"an id that runs its text's words together names them", "readfile",
       {"a.html", "b.html"}, {"Files", "Files"}, {"readfile", "readfile"},
       {{{"all_fsreadfileoptions", "fs.readFile(options)", 0}},
        {{"ientry-1", "fs.readFile(options)", 0}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SearchIndex index;
    const size_t f = index.addfolder("");
    const size_t first = index.add(f, page(c.hrefs[0], c.titles[0], c.texts[0], &c.anchors[0]));
    const size_t second = index.add(f, page(c.hrefs[1], c.titles[1], c.texts[1], &c.anchors[1]));
    auto files = written(index);
    std::map<uint32_t, uint32_t> score;
    for (const auto& [doc, level] : postings(files, c.word)) score[doc] = level;
    ASSERT_TRUE(score.count(first) && score.count(second));
    if (c.equal) {
      EXPECT_EQ(score[first], score[second]);
    } else {
      EXPECT_GT(score[first], score[second]);
    }
  }
  // The text's joined forms of no title or heading of the page are not words of the index.
  SearchIndex index;
  index.add(index.addfolder(""), page("a.html", "Languages", "PL/pgSQL and f-string"));
  const auto lists = wordlists(written(index));
  EXPECT_EQ(lists.count("plpgsql") + lists.count("fstring"), 0u);
  EXPECT_EQ(lists.count("pgsql"), 1u);
}

TEST(SearchIndex, AnEntrysOtherIdAddsTheWordsItsTextLacks) {
  SearchIndex index;
  const size_t f = index.addfolder("");
  const std::vector<Anchor> labelled = {
      {"formatted-string-literals", "Formatted string literals", 3, SString("f-strings")},
      {"pep-279", "PEP 279: enumerate()", 2, SString("section-enumerate")}};
  const std::vector<Anchor> plain = {{"formatted-string-literals", "Formatted string literals", 3},
                                     {"pep-279", "PEP 279: enumerate()", 2}};
  const size_t first = index.add(f, page("a.html", "Lexical", "", &labelled));  // entries +1, +2
  const size_t second = index.add(f, page("b.html", "Lexical", "", &plain));
  const auto files = written(index);
  auto scores = [&](const char* word) {
    std::map<uint32_t, uint32_t> score;
    for (const auto& [doc, level] : postings(files, word)) score[doc] = level;
    return score;
  };
  // The label's words, and its joined form as typed "f-strings", find the labelled entry.
  for (const char* word : {"strings", "fstrings"}) {
    SCOPED_TRACE(word);
    const auto score = scores(word);
    EXPECT_TRUE(score.count(first + 1));
    EXPECT_FALSE(score.count(second + 1));
  }
  // A word the text has already scores as without the label: not repeated, not lengthened.
  for (const char* word : {"enumerate", "string"}) {
    SCOPED_TRACE(word);
    auto score = scores(word);
    ASSERT_TRUE(score.count(first + 1) + score.count(first + 2) > 0);
    EXPECT_EQ(score[first + 1], score[second + 1]);
    EXPECT_EQ(score[first + 2], score[second + 2]);
  }
}

TEST(SearchIndex, TranslatedCopiesAreNumberedLast) {
  SearchIndex index;
  const size_t f = index.addfolder("");
  const size_t es = index.addfolder("book/es");
  const size_t book = index.addfolder("book");
  const std::vector<Anchor> anchors = {{"x", "Hola amigos", 2}};
  index.add(es, page("book/es/a.html", "Hola", "hola", &anchors));  // a copy of book/a.html
  index.add(es, page("book/es/only.html", "Hola", "hola"));          // no original: stays
  index.add(book, page("book/a.html", "Hola", "hola"));
  index.add(f, page("io/a.html", "Hola", "hola"));  // not a language folder
  index.add(f, page("a.html", "Hola", "hola"));
  auto files = written(index);
  EXPECT_NE(files[kSearchIndexName].find("\"documents\":6,\"originals\":4,"), std::string::npos);
  // book/es/a.html and its entry after the others, every other in walk order.
  const std::string display = files["search-index/" + index.piecefiles().back()];
  const std::vector<std::string> order = {"[0,\"only.html\"", "[1,\"a.html\"", "[2,\"io/a.html\"",
                                          "[2,\"a.html\"", "[0,\"a.html\"", "[\"x\""};
  size_t at = 0;
  for (const std::string& record : order) {
    SCOPED_TRACE(record);
    const size_t next = display.find(record, at);
    ASSERT_NE(next, std::string::npos) << display;
    at = next;
  }
  EXPECT_EQ(postings(files, "hola").size(), 6u);
  const struct {
    const char* name;
    bool language;
  } folders[] = {{"es", true}, {"zh", true}, {"zh-CN", true}, {"pt_BR", true}, {"io", false},
                 {"std", false}, {"es-", false}, {"de-toolong", false}, {"", false}};
  for (const auto& c : folders) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(islanguagefolder(c.name), c.language);
  }
}

TEST(SearchIndex, CommonWordsKeepTheirBestDocumentsAndPiecesSplit) {
  SearchIndex index;
  const size_t f = index.addfolder("");
  std::vector<std::string> texts;
  for (size_t i = 0; i < kMostPostings + 10; ++i) {
    // Every document says "the"; the last ten say it in their titles. Each has a word of its
    // own, so the words fill several pieces.
    const std::string href = std::to_string(i) + ".html";
    const bool titled = i >= kMostPostings;
    index.add(f, page(href, titled ? "The one" : "Page", "the w" + std::to_string(i)));
  }
  // As many again without it, so that it says a little.
  for (size_t i = 0; i < kMostPostings + 10; ++i) index.add(f, page("o.html", "Other", "other"));
  auto files = written(index);
  bool common = false;
  const auto the = postings(files, "the", &common);
  EXPECT_TRUE(common);
  ASSERT_EQ(the.size(), kMostPostings);
  for (size_t i = 1; i < the.size(); ++i) ASSERT_LT(the[i - 1].first, the[i].first);
  EXPECT_EQ(the.back().first, kMostPostings + 9);  // the titled ones are kept
  postings(files, "page", &common);
  EXPECT_FALSE(common);
  size_t pieces = 0;
  for (const auto& [name, text] : files) {
    if (name.find("/w") == std::string::npos) continue;
    ++pieces;
    EXPECT_LT(text.size(), kPieceBytes * 2) << name;
  }
  EXPECT_GT(pieces, 2u);
  EXPECT_EQ(files.size(), 1 + pieces + (2 * (kMostPostings + 10) + kDisplayDocuments - 1) / kDisplayDocuments);
}

// A common word's list keeps its best documents, the lower first at a tie, whether its documents
// come in order (cut by counting levels) or not (translated copies renumbered: selected).
TEST(SearchIndex, ACommonListKeepsItsBestInOrderOrNot) {
  auto model = [](std::vector<std::pair<uint32_t, uint32_t>> scored) {
    std::nth_element(scored.begin(), scored.begin() + kMostPostings, scored.end(), searchbetter);
    scored.resize(kMostPostings);
    std::sort(scored.begin(), scored.end());
    std::string list;
    appendsearchpostings(list, scored, true);
    return list;
  };
  const struct {
    const char* name;
    size_t size;
    uint32_t levels;  // drawn from 0 to levels - 1
    bool inorder;
  } cases[] = {{"one more than kept", kMostPostings + 1, 3, true},
               {"every one alike", 3 * kMostPostings, 1, true},
               {"a few levels", 2 * kMostPostings + 17, 4, true},
               {"every level", 5 * kMostPostings, kSearchLevels, true},
               {"out of order", 2 * kMostPostings + 17, 4, false}};
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245 + 12345; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<uint32_t, uint32_t>> scored;
    for (uint32_t doc = 0; doc < c.size; ++doc) scored.emplace_back(doc, (next() >> 16) % c.levels);
    if (!c.inorder) std::swap(scored[10], scored[c.size - 10]);
    const std::string expected = model(scored);
    EXPECT_EQ(searchlist(scored), expected);
  }
}

TEST(SearchIndex, ThreadsWriteTheSameFilesAndAFailedPieceStopsTheRoot) {
  // Enough words and documents for many pieces of both kinds.
  auto fill = [](SearchIndex& index) {
    const size_t f = index.addfolder("");
    const std::vector<Anchor> anchors = {{"x", "Entry", 2}};
    for (size_t i = 0; i < 3000; ++i) {
      std::string text;
      for (size_t k = 0; k < 30; ++k) {
        text.append("w").append(std::to_string((i * 31 + k * k) % 5000)).append(" ");
      }
      const std::string href = std::to_string(i) + ".html";
      std::string title = "Page ";
      title += std::to_string(i % 97);
      index.add(f, page(href, title, text, i % 3 == 0 ? &anchors : nullptr));
    }
  };
  auto run = [&](int jobs, const std::string& failing, int* status) {
    SearchIndex index(jobs);
    fill(index);
    std::mutex lock;
    std::map<std::string, std::string> files;
    *status = index.write([&](const std::string& name, const std::string& text) {
      std::lock_guard<std::mutex> guard(lock);
      files[name] = text;
      return name.find(failing) != std::string::npos ? 5 : 0;
    });
    return files;
  };
  int status = -1;
  const auto one = run(1, "none", &status);
  EXPECT_EQ(status, 0);
  const auto four = run(4, "none", &status);
  EXPECT_EQ(status, 0);
  size_t wordpieces = 0;
  for (const auto& [name, text] : one) wordpieces += name.find("/w") != std::string::npos;
  EXPECT_GT(wordpieces, 4u);
  EXPECT_GT(one.size() - wordpieces, 8u);
  EXPECT_TRUE(one == four);
  for (const char* failing : {"/w3.", "/d7."}) {
    SCOPED_TRACE(failing);
    const auto failed = run(4, failing, &status);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(failed.count(kSearchIndexName), 0u);
  }
}

TEST(SearchIndex, HostileTextsAreEscapedForTheScript) {
  SearchIndex index;
  const size_t f = index.addfolder("a \"</script>\" \\ \xe2\x80\xa8");
  const std::vector<Anchor> anchors = {{"\"></script><x>", "</script>\"\\\xe2\x80\xa9", 0}};
  index.add(f, page("x%22.html", "</script> \"q\" \\ \xff", "line\nend\xe2\x80\xa8", &anchors));
  auto files = written(index);
  const std::string display = files["search-index/" + index.piecefiles().back()];
  EXPECT_NE(display.find("\"a \\\"</script>\\\" \\\\ \\u2028\""), std::string::npos) << display;
  EXPECT_NE(display.find("\"</script> \\\"q\\\" \\\\ \xef\xbf\xbd\""), std::string::npos) << display;
  EXPECT_NE(display.find("\"line\\nend\\u2028\""), std::string::npos) << display;
  EXPECT_NE(display.find("[\"%22%3E%3C%2Fscript%3E%3Cx%3E\","), std::string::npos) << display;
  EXPECT_NE(display.find("\"</script>\\\"\\\\\\u2029\""), std::string::npos) << display;
  // Nothing raw that would end a string or a line of the script.
  for (const auto& [name, text] : files) {
    EXPECT_EQ(text.find("\xe2\x80\xa8"), std::string::npos) << name;
    EXPECT_EQ(text.find("\xe2\x80\xa9"), std::string::npos) << name;
  }
}

// A whole write given an earlier root scores with the statistics it recorded while they are near
// its own: only the changed document's words' lists change. Statistics further off, or a root
// without them, are not used.
TEST(SearchIndex, AWriteScoresWithAnEarlierRootsStatisticsWhileNear) {
  // 3,000 documents of 4 to 26 words; document 5 changed says 300 words more (the average
  // length of a text 15 words, then 0.7% more).
  auto make = [](bool changed, const std::string* oldroot) {
    SearchIndex index;
    const size_t top = index.addfolder("");
    for (size_t i = 0; i < 3000; ++i) {
      std::string text;
      for (size_t w = 0; w < 4 + i % 23; ++w) {
        text.append("w").append(std::to_string((i * 7 + w * 131) % 5000)).append("x ");
      }
      if (changed && i == 5) {
        for (int k = 0; k < 300; ++k) text += " filler";
      }
      const std::string file = std::string("d").append(std::to_string(i)).append(".html");
      index.add(top, page(file, "Doc", text));
    }
    if (oldroot != nullptr) index.reusestatistics(*oldroot);
    return written(index);
  };
  auto scoring = [](const std::string& root) {
    const size_t at = root.find("\"scoring\":");
    return root.substr(at, root.find("]}", at) - at);
  };
  const auto before = make(false, nullptr);
  const std::string& root = before.at(kSearchIndexName);
  const auto exact = make(true, nullptr);
  const auto reused = make(true, &root);
  // What document 5 says: its words score otherwise, the others' as before.
  std::set<std::string> own = {"filler", "doc"};
  for (size_t w = 0; w < 4 + 5; ++w) {
    own.insert(std::string("w").append(std::to_string((5 * 7 + w * 131) % 5000)).append("x"));
  }
  const auto was = wordlists(before), now = wordlists(reused), anew = wordlists(exact);
  size_t moved = 0;
  for (const auto& [word, list] : was) {
    if (own.count(word)) continue;
    SCOPED_TRACE(word);
    EXPECT_EQ(now.at(word), list);
    moved += anew.at(word) != list;
  }
  // With the exact statistics other words' lists move too.
  EXPECT_GT(moved, 0u);
  EXPECT_EQ(scoring(reused.at(kSearchIndexName)), scoring(root));
  EXPECT_NE(scoring(exact.at(kSearchIndexName)), scoring(root));
  // Statistics 2% off, or none: the exact ones.
  std::string far = root;
  const std::string count = "\"documents\":3000,\"lengths\"";
  ASSERT_NE(far.find(count), std::string::npos) << scoring(root);
  far.replace(far.find(count), count.size(), "\"documents\":3060,\"lengths\"");
  EXPECT_EQ(make(true, &far), exact);
  const std::string none = std::string(kSearchIndexMark) + "brindlemapSearchIndex({\"root\":{}});\n";
  EXPECT_EQ(make(true, &none), exact);
}

// A piece's name follows its text: the same documents give the same names, a changed title
// changes the names of the pieces that hold it.
TEST(SearchIndex, APiecesNameFollowsItsText) {
  auto namesof = [](std::string_view title) {
    SearchIndex index;
    index.add(index.addfolder(""), page("a.html", title, "text"));
    written(index);
    return index.piecefiles();
  };
  EXPECT_EQ(namesof("One"), namesof("One"));
  const auto one = namesof("One"), two = namesof("Two");
  ASSERT_EQ(one.size(), 2u);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NE(one[0], two[0]);
  EXPECT_NE(one[1], two[1]);
}

// Where the word pieces end depends on the words there: two words whose lists change leave
// every other piece's text and name as they were but the piece after each at most (the same
// statistics: the changed documents keep their lengths). Cut at a count of bytes instead, every
// piece after the first changed one would change.
TEST(SearchIndex, AChangedListMovesNoOtherPiecesBounds) {
  auto make = [](bool changed) {
    SearchIndex index;
    const size_t top = index.addfolder("");
    // Words of all lengths so that their lists fill many pieces.
    for (size_t i = 0; i < 6000; ++i) {
      std::string text;
      for (size_t w = 0; w < 12; ++w) {
        text.append("w").append(std::to_string((i * 7 + w * 131) % 5000)).append("x ");
      }
      // Sixty documents say "w2500y" instead of "w9999y": one word's list gains them, the
      // other loses them.
      if (i < 60) text += changed ? "w2500y" : "w9999y";
      const std::string file = std::string("d").append(std::to_string(i)).append(".html");
      index.add(top, page(file, "Doc", text));
    }
    written(index);
    return index.piecefiles();
  };
  const auto before = make(false), after = make(true);
  size_t words = 0;
  for (const std::string& name : before) words += name[0] == 'w';
  ASSERT_GT(words, 4u);
  std::vector<std::string> gone;
  for (const std::string& name : before) {
    if (name[0] == 'w' && std::find(after.begin(), after.end(), name) == after.end()) {
      gone.push_back(name);
    }
  }
  // The pieces of the two words, and one after each at most.
  EXPECT_LE(gone.size(), 4u) << ::testing::PrintToString(gone);
  EXPECT_GE(gone.size(), 2u);
}

}  // namespace

namespace {

// A listing of documents named by file, each with a title and a text.
struct Folder {
  FileList list;
  Listing listing;
  Folder(std::initializer_list<std::array<const char*, 3>> docs) {
    for (const auto& [file, title, text] : docs) {
      FileEntry& e = list.add();
      e.filename = file;
      e.title = title;
      e.document.text = text;
    }
    listing = makelisting(list, Selection{});
  }
};

// The files by what they are (the root, "w0", "d0"), the names by their texts left out.
std::map<std::string, std::string> bykey(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> out;
  for (const auto& [name, text] : files) {
    std::string key = name == kSearchIndexName ? "root" : name.substr(name.rfind('/') + 1);
    out[key.substr(0, key.find('.'))] = text;
  }
  return out;
}

}  // namespace

// An index kept for updates, after a folder's documents change in place (the same number of
// documents, texts of the same lengths), writes only the pieces that changed, under revised
// names the root lists, and they say what a whole index of the new documents says; a folder
// taken out leaves nothing that finds it.
TEST(SearchIndex, AnUpdateWritesOnlyWhatChangedAsAWholeIndexWouldSayIt) {
  Folder a{{"one.html", "One", "alpha common"}, {"two.html", "Two", "beta common"}};
  Folder b{{"three.html", "Three", "gamma common"}};
  SearchIndex kept;
  kept.keepforupdates();
  kept.addlisting(a.listing, "a");
  kept.addlisting(b.listing, "b");
  const auto first = written(kept);
  const std::vector<std::string> names = kept.piecefiles();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(kept.current(names[0]));
  EXPECT_TRUE(kept.superseded().empty());

  Folder changed{{"one.html", "One", "alpha common"}, {"two.html", "Two", "delta common"}};
  kept.addlisting(changed.listing, "a");
  EXPECT_TRUE(kept.updatable());
  const auto update = written(kept);
  // The word piece and the display piece both changed: new names, the old ones superseded.
  const std::vector<std::string> renamed = kept.piecefiles();
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_EQ(update.size(), 3u);
  EXPECT_TRUE(update.count("search-index/" + renamed[0]));
  EXPECT_TRUE(update.count("search-index/" + renamed[1]));
  EXPECT_NE(renamed[0], names[0]);
  EXPECT_NE(renamed[1], names[1]);
  EXPECT_EQ(kept.superseded(), names);
  EXPECT_TRUE(kept.current(renamed[0]));
  EXPECT_FALSE(kept.current(names[0]));

  // The same files, root and names included, as a whole write of the new documents.
  SearchIndex whole;
  whole.addlisting(changed.listing, "a");
  whole.addlisting(b.listing, "b");
  EXPECT_EQ(written(whole), update);
  EXPECT_TRUE(postings(update, "beta").empty());
  EXPECT_EQ(postings(update, "delta").size(), 1u);

  // Nothing changed: nothing written.
  kept.addlisting(changed.listing, "a");
  size_t puts = 0;
  EXPECT_EQ(kept.write([&](const std::string&, const std::string&) { return ++puts, 0; }), 0);
  EXPECT_EQ(puts, 0u);

  // A folder taken out: its words go, its numbers hold nothing.
  kept.removefolder("b");
  const auto removed = written(kept);
  EXPECT_TRUE(postings(removed, "gamma").empty());
  EXPECT_EQ(postings(removed, "common").size(), 2u);
  EXPECT_EQ(removed.at("search-index/" + kept.piecefiles().back()).find("three"), std::string::npos);
}

namespace {

// A folder of documents from (file, title, text) rows.
struct Rows {
  FileList list;
  Listing listing;
  explicit Rows(const std::vector<std::array<std::string, 3>>& docs) {
    for (const auto& [file, title, text] : docs) {
      FileEntry& e = list.add();
      e.filename = file.c_str();
      e.title = title.c_str();
      e.document.text = text.c_str();
    }
    listing = makelisting(list, Selection{});
  }
};

// What a reader finds after the writes so far: every file's last text, by what it is (the
// root, "search-index/w0").
void takein(std::map<std::string, std::string>& now, const std::map<std::string, std::string>& files) {
  for (auto& [key, text] : bykey(files)) {
    now[key == "root" ? std::string(kSearchIndexName) : "search-index/" + key] = text;
  }
}

}  // namespace

// A word in more documents than a list keeps: after each of a run of updates (a document left
// out of its list changed, one kept changed or taken away, a better one come, too few documents
// left to cut the list) its files say what one update with all the changes so far says.
TEST(SearchIndex, ACommonWordsListFollowsUpdatesOneByOneAsAllAtOnce) {
  // 7,900 documents say the word three times in a short text, 150 once in a longer one, so that
  // the list keeps the first 100 of those and leaves out the last 50; 16,000 others do not say
  // it (a word in every document would score nothing anywhere).
  auto doc = [](size_t i, const char* title, const std::string& text) {
    std::string file = "d";
    file.append(std::to_string(i)).append(".html");
    return std::array<std::string, 3>{file, title, text};
  };
  const std::string high = "common common common fill";
  auto low = [](int fill) {
    std::string text = "common";
    for (int i = 0; i < fill; ++i) text += " fill";
    return text;
  };
  constexpr size_t kLow = 79, kOthers = 80;
  auto initial = [&] {
    std::vector<std::vector<std::array<std::string, 3>>> folders(81);
    for (size_t f = 0; f < kLow; ++f) {
      for (size_t i = 0; i < 100; ++i) folders[f].push_back(doc(i, "High", high));
    }
    for (size_t i = 0; i < 150; ++i) folders[kLow].push_back(doc(i, "Low", low(20)));
    for (size_t i = 0; i < 16000; ++i) folders[kOthers].push_back(doc(i, "Other", "other"));
    return folders;
  };
  auto name = [](size_t f) {
    return f == kLow ? std::string("low") : f == kOthers ? std::string("others")
                                                         : std::string("h").append(std::to_string(f));
  };
  std::vector<std::vector<std::array<std::string, 3>>> folders = initial();
  auto start = [&](SearchIndex& index) {
    index.keepforupdates();
    for (size_t f = 0; f < folders.size(); ++f) {
      Rows rows(folders[f]);
      index.addlisting(rows.listing, name(f));
    }
    return written(index);
  };

  SearchIndex steps;
  std::map<std::string, std::string> now;
  takein(now, start(steps));
  bool common = false;
  EXPECT_EQ(postings(now, "common", &common).size(), kMostPostings);
  EXPECT_TRUE(common);
  // Each change, and what the word's list comes to: its length, whether it is cut, whether its
  // documents or their levels moved.
  struct {
    const char* what;
    size_t folder;
    std::function<void(std::vector<std::array<std::string, 3>>&)> change;
    size_t postings;
    bool common, moved;
  } kSteps[] = {
      {"a document left out says it in a longer text", kLow,
       [&](auto& rows) { rows[100] = doc(100, "Low", low(40)); }, kMostPostings, true, false},
      {"and again", kLow, [&](auto& rows) { rows[100] = doc(100, "Low", low(90)); },
       kMostPostings, true, false},
      {"a document kept says it in a shorter text", kLow,
       [&](auto& rows) { rows[0] = doc(0, "Low", low(1)); }, kMostPostings, true, true},
      {"a document kept no longer says it", 0,
       [&](auto& rows) { rows[0] = doc(0, "High", "fill fill fill"); }, kMostPostings, true, true},
      {"a better one comes", 1, [&](auto& rows) { rows.push_back(doc(100, "Common", "common")); },
       kMostPostings, true, true},
      {"as many documents say it as a list keeps", kLow, [&](auto& rows) { rows.resize(100); },
       kMostPostings, false, false},
      {"fewer", kLow, [&](auto& rows) { rows.resize(40); }, 7899 + 1 + 40, false, true},
  };
  std::set<size_t> touched;
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.what);
    s.change(folders[s.folder]);
    touched.insert(s.folder);
    Rows listed(folders[s.folder]);
    steps.addlisting(listed.listing, name(s.folder));
    EXPECT_TRUE(steps.updatable());
    const auto before = postings(now, "common");
    takein(now, written(steps));
    const auto after = postings(now, "common", &common);
    EXPECT_EQ(after.size(), s.postings);
    EXPECT_EQ(common, s.common);
    EXPECT_EQ(after != before, s.moved);

    // The same documents as at the start, then the folders changed so far in one update.
    const std::vector<std::vector<std::array<std::string, 3>>> changed = folders;
    folders = initial();
    SearchIndex once;
    std::map<std::string, std::string> all;
    takein(all, start(once));
    for (size_t f : touched) {
      Rows rows(changed[f]);
      once.addlisting(rows.listing, name(f));
    }
    takein(all, written(once));
    folders = changed;
    EXPECT_EQ(once.piecefiles(), steps.piecefiles());
    EXPECT_TRUE(all == now);
  }
}
