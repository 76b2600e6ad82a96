// Benchmarks for writing the outputs from a listing: title links, meta-description links, the
// modern page, and the JSON, Atom and sitemap listings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "collect/filelist.h"
#include "output/listing.h"
#include "output/writer.h"

using namespace brindlemap;

namespace {

// n entries whose names need escaping in part, with titles and marked-up descriptions.
void fill(FileList& list, int64_t n) {
  for (int64_t k = 0; k < n; ++k) {
    FileEntry* e = &list.add();
    std::string id = std::to_string(k);
    e->filename.assign((k % 2 ? "notes " + id + " & more.html" : "doc-" + id + ".html").c_str());
    e->title.assign(("Document " + id).c_str());
    e->description.assign(("See |the _notes_ for *" + id + "*| here").c_str());
    e->size = 1000 + k * 37;
    e->mtime.tv_sec = 1700000000 + k * 3600;
  }
}

constexpr char kBaseUrl[] = "https://example.org/docs/";

// Each round makes the listing and writes it with options, as a run does for each output.
template <typename Options>
void writeoutput(benchmark::State& state, Status (*writer)(const Listing&, const Options&, FILE*),
                 const Options& options, bool plaintext = false) {
  Selection selection;
  selection.plaintext = plaintext;
  selection.links.baseurl = kBaseUrl;
  FileList list;
  fill(list, state.range(0));
  FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) writer(makelisting(list, selection), options, sink);
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The progress a page written into a file shows: none, and the page in large blocks.
Progress quietfile() {
  Progress progress;
  progress.quiet = true;
  progress.flushlines = false;
  return progress;
}

void classic(benchmark::State& state, bool usemeta) {
  ClassicPageOptions options;
  options.progress = quietfile();
  options.links.usemeta = usemeta;
  writeoutput(state, writepage, options);
}

void BM_WritePageTitles(benchmark::State& state) {
  classic(state, false);
}

void BM_WritePageMetaLinks(benchmark::State& state) {
  classic(state, true);
}

}  // namespace

void BM_WritePageModern(benchmark::State& state) {
  ModernPageOptions options;
  options.progress = quietfile();
  writeoutput(state, writemodernpage, options);
}

void BM_WriteJson(benchmark::State& state) {
  writeoutput(state, writejson, JsonOptions{}, true);
}

void BM_WriteAtom(benchmark::State& state) {
  FeedOptions options;
  options.baseurl = kBaseUrl;
  options.author = "Ann";
  options.limit = 1 << 30;
  writeoutput(state, writeatom, options, true);
}

namespace {

Status sitemapalone(const Listing& listing, const SitemapOptions& options, FILE* page) {
  return writesitemap(listing, options, nullptr, page);
}

}  // namespace

void BM_WriteSitemap(benchmark::State& state) {
  SitemapOptions options;
  options.baseurl = kBaseUrl;
  writeoutput(state, sitemapalone, options);
}

BENCHMARK(BM_WritePageTitles)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WritePageModern)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WritePageMetaLinks)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WriteJson)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WriteAtom)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WriteSitemap)->Arg(1000)->Arg(10000);
