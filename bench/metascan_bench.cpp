// Scanner throughput on generated realistic pages and on inputs built to defeat the skipping.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "collect/reader.h"

using namespace brindlemap;

namespace {

// Builds HTML inputs from fixed random seeds, writes them to a temporary directory and times the
// scanner over them. PageMaker produces the text, Corpus owns the directory and hands out paths,
// and a single shared scanner reads the files back. The 256 realistic pages are written when
// Corpus is first used, the larger inputs when a benchmark first asks for them by name. Both
// happen before the timing loop starts, so generation is not measured. A scan that returns null
// aborts the whole run.
const char* const kWords[] = {
    "the",     "index",  "of",      "documents", "page",    "with",   "markup",  "and",
    "a",       "title",  "section", "notes",     "about",   "links",  "between", "pages",
    "site",    "author", "written", "in",        "plain",   "HTML",   "for",     "readers",
    "archive", "news",   "2024",    "report",    "summary", "update", "is",      "to"};

// Each call draws from the same generator, so adding, removing or reordering calls changes all the
// text made after them, and with it the figures being compared.
class PageMaker {
 public:
  explicit PageMaker(unsigned seed) : random_(seed) {}

  std::string words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i > 0) s += ' ';
      // The table holds 32 words, a divisor of the generator's 2^32 range, so the remainder
      // favours no word. No word contains '<', so angle brackets come from the markup and script
      // text alone.
      s += kWords[random_() % std::size(kWords)];
    }
    return s;
  }

  // A page of about `size` bytes: a head with a dozen meta tags, a style sheet and a script,
  // then a long body of dense markup, about one '<' every 50 bytes.
  std::string page(size_t size, bool withtitle) {
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Without the title element the page still has its og:title and twitter:title meta tags.
    if (withtitle) s += "<title>" + words(5) + "</title>\n";
    const char* const names[] = {"viewport",     "description",    "keywords",  "author",
                                 "date",         "category",       "generator", "robots",
                                 "og:title",     "og:description", "og:type",   "twitter:card",
                                 "twitter:title"};
    for (const char* name : names) {
      s += "<meta name=\"";
      s += name;
      s += "\" content=\"" + words(6) + "\">\n";
    }
    s += "<link rel=\"stylesheet\" href=\"style.css\">\n<style>\n";
    for (int i = 0; i < 12; ++i) {
      s += ".c" + std::to_string(i) +
           " { margin: 0 auto; padding: 0.5em 1em; color: #333; font-family: sans-serif; }\n";
    }
    s += "</style>\n<script>\n";
    for (int i = 0; i < 8; ++i) {
      // The comparison a < b puts a '<' that begins no tag into each script line.
      s += "function f" + std::to_string(i) +
           "(a, b) { if (a < b) { return b - a; } return a + b > 10 ? a : b; }\n";
    }
    s += "</script>\n</head>\n<body>\n<h1>" + words(4) + "</h1>\n";
    // The length, head included, is tested before a block is added, so a page runs past `size` by
    // at most one block plus the closing tags. It is never cut in mid-markup.
    while (s.size() < size) {
      switch (random_() % 5) {
        case 0:
          s += "<p>" + words(21) + " <a href=\"" + words(1) + ".html\">" + words(3) + "</a> " +
               words(18) + " <em>" + words(2) + "</em> " + words(24) + ".</p>\n";
          break;
        case 1:
          s += "<ul>\n<li>" + words(15) + "</li>\n<li><a href=\"#s\">" + words(4) + "</a> " +
               words(12) + "</li>\n<li>" + words(18) + "</li>\n</ul>\n";
          break;
        case 2:
          s += "<table>\n<tr><td>" + words(9) + "</td><td class=\"n\">" + words(7) +
               "</td></tr>\n</table>\n";
          break;
        case 3:
          s += "<div class=\"c" + std::to_string(random_() % 12) + "\"><span>" + words(15) +
               "</span> " + words(30) + " <strong>" + words(3) + "</strong> " + words(21) +
               "</div>\n";
          break;
        default:
          s += "<h2 id=\"s" + std::to_string(random_() % 100) + "\">" + words(7) + "</h2>\n<p>" +
               words(45) + "</p>\n";
          break;
      }
    }
    return s + "</body>\n</html>\n";
  }

 private:
  std::mt19937 random_;
};

// The generated inputs, written once into a temporary directory that goes away at exit.
class Corpus {
 public:
  static Corpus& get() {
    static Corpus corpus;
    return corpus;
  }

  std::string dir;
  std::vector<std::string> pages;  // realistic pages of 16 to 64 KB
  size_t pagebytes = 0;
  size_t angles = 0;  // '<' bytes in the pages

  // Writes the named input the first time it is asked for. Returns its path.
  std::string input(const std::string& name, size_t* size) {
    // The name is both the file name and the key that write() selects content by. The library may
    // call a benchmark function several times while settling its iteration count, and later calls
    // find the file already made.
    auto it = std::find(made_.begin(), made_.end(), name);
    const std::string path = dir + "/" + name;
    if (it == made_.end()) {
      write(name, path);
      made_.push_back(name);
    }
    // Opened at the end, so the position is the file's length. The real length is needed because
    // the generators overshoot their nominal sizes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    *size = static_cast<size_t>(in.tellg());
    return path;
  }

 private:
  Corpus() {
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/metascan-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so `dir` must be taken from `pattern` afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    PageMaker maker(1);
    for (int i = 0; i < 256; ++i) {
      // Requested sizes rise in steps of 192 bytes, from 16384 for page 0 to 16384 + 192 * 255 =
      // 65344 for page 255.
      std::string text = maker.page(16384 + 192 * static_cast<size_t>(i), true);
      pages.push_back(dir + "/page" + std::to_string(i) + ".html");
      std::ofstream(pages.back(), std::ios::binary) << text;
      pagebytes += text.size();
      angles += static_cast<size_t>(std::count(text.begin(), text.end(), '<'));
    }
  }
  ~Corpus() { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Writes whole copies of `unit`, which must not be empty or the block would never fill. The
  // total is rounded up to whole blocks: a 27-byte unit gives a block of 38837 copies, 1048599
  // bytes, and 64 MiB takes 64 of them, 1472 bytes over.
  static void repeat(std::ofstream& out, const std::string& unit, size_t total) {
    std::string block;
    while (block.size() < (1 << 20)) block += unit;
    for (size_t n = 0; n < total; n += block.size()) out << block;
  }

  void write(const std::string& name, const std::string& path) {
    constexpr size_t kMB = 1 << 20;
    std::ofstream out(path, std::ios::binary);
    PageMaker maker(2);
    if (name == "realistic-64mb") {
      for (size_t n = 0; n < 64 * kMB;) {
        std::string p = maker.page(48 * 1024, true);
        out << p;
        n += p.size();
      }
    } else if (name == "partial-keywords") {
      repeat(out, "<tit<met<titl<me</titl<t<m<", 64 * kMB);
    } else if (name == "partial-keywords-in-title") {
      out << "<title>";
      repeat(out, "<tit<met<titl<me</titl</title<", 10 * kMB);
      out << "</title>";
    } else if (name == "partial-keywords-in-meta") {
      out << "<meta";
      repeat(out, " nam=\"conten=\"na co n c <t <m", 64 * kMB);
      out << ">";
    } else if (name == "title-10mb") {
      out << "<html><head><title>";
      repeat(out, maker.words(12) + " ", 10 * kMB);
      out << "</title></head></html>";
    } else if (name == "value-10mb") {
      out << "<meta name=\"description\" content=\"";
      repeat(out, maker.words(12) + " <", 10 * kMB);
      out << "\">";
    } else if (name == "all-angles") {
      repeat(out, std::string(4096, '<'), 64 * kMB);
    } else if (name == "all-newlines") {
      repeat(out, std::string(4096, '\n'), 64 * kMB);
    } else if (name == "dense-tags") {
      repeat(out, "<b>x</b><i>y</i><br><span>z</span>", 64 * kMB);
    } else if (name == "quoted-attributes") {
      repeat(out, "<a href=\"x>y.html\" class='c>d' title=\"t\">z</a>\n", 64 * kMB);
    } else if (name == "comments") {
      repeat(out, "<!-- a - b -- c -> d --><p>", 64 * kMB);
    } else if (name == "script-angles") {
      out << "<script>";
      repeat(out, "if (a < b && c </ d) { e<f; } </scrip ", 64 * kMB);
      out << "</script>";
    } else if (name == "no-title-200mb") {
      for (size_t n = 0; n < 200 * kMB;) {
        std::string p = maker.page(256 * 1024, false);
        out << p;
        n += p.size();
      }
    }
  }

  std::vector<std::string> made_;
};

// One scanner for every scan, as a run reuses its scanner for each document.
MetaScanner& scanner() {
  static MetaScanner scanner;
  return scanner;
}

// Aborting on null keeps a failed scan from passing as a fast one, and DoNotOptimize keeps the
// result in use.
void check(const MetaInfo* info) {
  if (info == nullptr) std::abort();
  benchmark::DoNotOptimize(info->count);
}

void scanone(const char* path) {
  Status status;
  check(scanner().scanfile(path, status));
}

// 256 realistic pages of 16 to 64 KB, each opened by name in the corpus directory (as a run
// opens its documents, relative to the directory's handle), read and scanned.
void BM_RealisticPages(benchmark::State& state) {
  Corpus& corpus = Corpus::get();
  const int dirfd = open(corpus.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) std::abort();
  std::vector<std::string> names;
  // The extra 1 skips the slash, leaving a name such as "page7.html" relative to `dirfd`.
  for (const std::string& page : corpus.pages) names.push_back(page.substr(corpus.dir.size() + 1));
  // One iteration covers all 256 pages, so the reported time is for the set, not for one page.
  for (auto _ : state) {
    for (const std::string& name : names) {
      Status status;
      check(scanner().scanfileat(dirfd, name.c_str(), name.c_str(), status, nullptr));
    }
  }
  close(dirfd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.pagebytes));
  state.counters["pages/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * corpus.pages.size()), benchmark::Counter::kIsRate);
  // A property of the corpus, not a speed: the average distance between '<' bytes.
  state.counters["bytes/'<'"] =
      static_cast<double>(corpus.pagebytes) / static_cast<double>(corpus.angles);
}
BENCHMARK(BM_RealisticPages)->Unit(benchmark::kMillisecond);

// One input file scanned as a whole.
void BM_Input(benchmark::State& state, const char* name) {
  size_t size = 0;
  const std::string path = Corpus::get().input(name, &size);
  for (auto _ : state) scanone(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK_CAPTURE(BM_Input, realistic_64mb, "realistic-64mb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, partial_keywords, "partial-keywords")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, partial_keywords_in_title, "partial-keywords-in-title")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, partial_keywords_in_meta, "partial-keywords-in-meta")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, title_10mb, "title-10mb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, value_10mb, "value-10mb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, all_angles, "all-angles")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, all_newlines, "all-newlines")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, no_title_200mb, "no-title-200mb")->Unit(benchmark::kMillisecond);
// Inputs that make the body's reading work hardest: a tag every few bytes, quoted values
// that hold '>', comments full of dashes, raw text full of near end tags.
BENCHMARK_CAPTURE(BM_Input, dense_tags, "dense-tags")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, quoted_attributes, "quoted-attributes")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, comments, "comments")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Input, script_angles, "script-angles")->Unit(benchmark::kMillisecond);

// The realistic pages read into entries as a run reads them: the scan and what the body says
// (decoded, folded, summed up).
void BM_ReadEntries(benchmark::State& state) {
  Corpus& corpus = Corpus::get();
  const int dirfd = open(corpus.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) std::abort();
  std::vector<std::string> names;
  for (const std::string& page : corpus.pages) names.push_back(page.substr(corpus.dir.size() + 1));
  for (auto _ : state) {
    for (const std::string& name : names) {
      FileEntry entry;
      entry.filename.assign(name.c_str());
      Status status = readentry(entry, dirfd, name.c_str(), scanner(), true);
      benchmark::DoNotOptimize(entry.document.text.text);
    }
  }
  close(dirfd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.pagebytes));
}
BENCHMARK(BM_ReadEntries)->Unit(benchmark::kMillisecond);

// The .html files of the copy of real documentation named by BRINDLEMAP_BENCH_DOCS, listed
// once, and their bytes; null when the variable is not set.
const std::vector<std::string>* realdocuments(size_t* bytes) {
  const char* root = std::getenv("BRINDLEMAP_BENCH_DOCS");
  if (root == nullptr) return nullptr;
  static std::vector<std::string> paths;
  static size_t total = 0;
  if (paths.empty()) {
    std::string command = std::string("find '") + root + "' -name '*.html' -type f";
    FILE* list = popen(command.c_str(), "r");
    char line[4096];
    while (list != nullptr && std::fgets(line, sizeof line, list) != nullptr) {
      std::string path(line);
      if (!path.empty() && path.back() == '\n') path.pop_back();
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      total += static_cast<size_t>(in.tellg());
      paths.push_back(path);
    }
    if (list != nullptr) pclose(list);
  }
  *bytes = total;
  return &paths;
}

// Runs each over every file of the real documentation BRINDLEMAP_BENCH_DOCS names, counting
// their bytes and pages; skipped when it names none.
template <typename Each>
void overrealdocuments(benchmark::State& state, Each each) {
  size_t bytes = 0;
  const std::vector<std::string>* paths = realdocuments(&bytes);
  if (paths == nullptr) {
    state.SkipWithError("BRINDLEMAP_BENCH_DOCS names no copy of real documentation");
    return;
  }
  for (auto _ : state) {
    for (const std::string& path : *paths) each(path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["pages"] = static_cast<double>(paths->size());
}

// Real documentation, each file read and scanned (head and body), as BM_RealisticPages does
// for generated pages.
void BM_RealDocumentsScan(benchmark::State& state) {
  overrealdocuments(state, [](const std::string& path) { scanone(path.c_str()); });
}
BENCHMARK(BM_RealDocumentsScan)->Unit(benchmark::kMillisecond);

// Real documentation read into entries as a run reads them (the scan and what the body
// says).
void BM_RealDocuments(benchmark::State& state) {
  overrealdocuments(state, [](const std::string& path) {
    FileEntry entry;
    entry.filename.assign(path.c_str());
    Status status = readentry(entry, AT_FDCWD, path.c_str(), scanner(), true);
    benchmark::DoNotOptimize(entry.document.text.text);
  });
}
BENCHMARK(BM_RealDocuments)->Unit(benchmark::kMillisecond);

}  // namespace
