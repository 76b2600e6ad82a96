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

// Each round makes the listing and writes it, as a run does for each output.
void writepage(benchmark::State& state, bool usemeta, PageWriter writer = writepage,
               bool plaintext = false) {
  PageRequest request;
  request.progress.quiet = true;
  request.progress.flushlines = false;  // a file: the page goes out in large blocks
  request.links.usemeta = usemeta;
  request.feed.baseurl = "https://example.org/docs/";
  request.feed.author = "Ann";
  request.feed.limit = 1 << 30;
  Selection selection;
  selection.plaintext = plaintext;
  selection.links.baseurl = request.feed.baseurl;
  FileList list;
  fill(list, state.range(0));
  FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) writer(makelisting(list, selection), request, sink);
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WritePageTitles(benchmark::State& state) {
  writepage(state, false);
}

void BM_WritePageMetaLinks(benchmark::State& state) {
  writepage(state, true);
}

}  // namespace

void BM_WritePageModern(benchmark::State& state) {
  writepage(state, false, writemodernpage);
}

void BM_WriteJson(benchmark::State& state) {
  writepage(state, false, writejson, true);
}

void BM_WriteAtom(benchmark::State& state) {
  writepage(state, false, writeatom, true);
}

void BM_WriteSitemap(benchmark::State& state) {
  writepage(state, false, writesitemap);
}

BENCHMARK(BM_WritePageTitles)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WritePageModern)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WritePageMetaLinks)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WriteJson)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WriteAtom)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WriteSitemap)->Arg(1000)->Arg(10000);
