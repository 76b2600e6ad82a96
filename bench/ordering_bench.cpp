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
  std::vector<FileEntry*> added;

  explicit BenchList(int64_t n) {
    std::mt19937 rng(7);
    for (int64_t k = 0; k < n; ++k) {
      list.add();
      FileEntry* e = list.last;
      e->title.assign(("Document " + std::to_string(rng() % 1000000)).c_str());
      e->date.assign((std::to_string(1 + rng() % 28) + "/" + std::to_string(1 + rng() % 12) + "/" +
                      std::to_string(1990 + rng() % 35))
                         .c_str());
      e->size = static_cast<int64_t>(rng() % 100000);
      added.push_back(e);
    }
  }

  void restore() {
    const size_t n = added.size();
    for (size_t k = 0; k < n; ++k) {
      added[k]->prev = k > 0 ? added[k - 1] : nullptr;
      added[k]->next = k + 1 < n ? added[k + 1] : nullptr;
    }
    list.first = added.front();
    list.last = added.back();
  }
};

void sortby(benchmark::State& state, SortKey key, bool natural = false) {
  BenchList b(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    b.restore();
    state.ResumeTiming();
    benchmark::DoNotOptimize(b.list.sortentries(key, 0, natural));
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
