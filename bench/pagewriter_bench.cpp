// Benchmarks for writing the built-in pages: title links, meta-description links, the modern page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "collect/filelist.h"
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

void writepage(benchmark::State& state, bool usemeta, PageWriter writer = writepage) {
  PageRequest request;
  request.list.quiet = true;
  request.list.usemeta = usemeta;
  FileList list;
  fill(list, state.range(0));
  FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) writer(list, request, sink);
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

BENCHMARK(BM_WritePageTitles)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WritePageModern)->Arg(1000)->Arg(10000);
BENCHMARK(BM_WritePageMetaLinks)->Arg(1000)->Arg(10000);
