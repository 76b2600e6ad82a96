// Benchmarks for templates: copying a large template with markup and insert tags to a page.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "collect/filelist.h"
#include "output/listing.h"
#include "output/writer.h"
#include "output/template.h"

using namespace brindlemap;

namespace {

// A template of about `bytes` bytes: lines of text and ordinary markup, with a list tag and a
// credits tag in every hundred lines.
std::string maketemplate(size_t bytes) {
  std::string out;
  for (size_t line = 0; out.size() < bytes; ++line) {
    if (line % 100 == 50) {
      out += "<!insert list numbered sortby=title>\r\n";
    } else if (line % 100 == 99) {
      out += "<!insert credits showurl>\r\n";
    } else {
      out += "<p class=\"x\">Some <em>text</em> with caf\xe9 and markup, line " +
             std::to_string(line) + "</p>\r\n";
    }
  }
  return out;
}

void BM_WriteTemplate(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::string pattern = (std::filesystem::temp_directory_path() / "template-bench-XXXXXX").string();
  char* name = pattern.data();
  int fd = mkstemp(name);
  if (fd < 0) {
    state.SkipWithError("cannot create the template file");
    return;
  }
  std::string text = maketemplate(bytes);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the template file");
  }
  close(fd);
  FILE* page = std::fopen("/dev/null", "w");
  TemplateOptions options;
  options.progress.quiet = true;
  options.templatename = name;
  FileList list;  // empty: every list is the short no-files notice
  for (auto _ : state) {
    writetemplate(makelisting(list, Selection{}), options, page);
    std::fflush(page);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  std::fclose(page);
  unlink(name);
}
BENCHMARK(BM_WriteTemplate)->Arg(64 << 10)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
