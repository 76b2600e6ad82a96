// Benchmarks for sorting the entry list by title (byte and natural order), date and size at two
// sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/ordering.h"

using namespace brindlemap;

namespace {

// A list of n entries with random titles, day/month/year dates and sizes, and its entries in the
// order they were added so that every iteration can start again from the same order.
struct BenchList {
  FileList list;
  std::vector<FileEntry> added;

  explicit BenchList(int64_t n) {
    std::mt19937 rng(7);
    for (int64_t k = 0; k < n; ++k) {
      FileEntry entry;
      FileEntry* e = &entry;
      e->title.assign(("Document " + std::to_string(rng() % 1000000)).c_str());
      e->date.assign((std::to_string(1 + rng() % 28) + "/" + std::to_string(1 + rng() % 12) + "/" +
                      std::to_string(1990 + rng() % 35))
                         .c_str());
      e->size = static_cast<int64_t>(rng() % 100000);
      added.push_back(entry);
    }
  }

  void restore() {
    list.clear();
    for (const FileEntry& e : added) list.add(FileEntry(e));
  }
};

void sortby(benchmark::State& state, SortKey key, bool natural = false) {
  BenchList b(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    b.restore();
    state.ResumeTiming();
    b.list.sortentries(key, 0, natural);
    benchmark::DoNotOptimize(b.list.begin()->title.text);
  }
  state.SetComplexityN(state.range(0));
}

void BM_SortByTitle(benchmark::State& state) {
  sortby(state, SortKey::kTitle);
}

void BM_SortByDate(benchmark::State& state) {
  sortby(state, SortKey::kDate);
}

void BM_SortByTitleNatural(benchmark::State& state) {
  sortby(state, SortKey::kTitle, true);
}

void BM_SortBySize(benchmark::State& state) {
  sortby(state, SortKey::kSize);
}

BENCHMARK(BM_SortByTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByTitleNatural)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortBySize)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
