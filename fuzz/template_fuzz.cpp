// Fuzz target: template processing of arbitrary templates against a small fixed entry list.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "collect/filelist.h"
#include "output/listing.h"
#include "output/writer.h"
#include "fuzzing.h"
#include "output/liststyle.h"

using namespace brindlemap;

namespace {

// What the template reader will make of the template, found the way it reads: a span runs from
// a '<' to the next '>' and holds at most 254 bytes.
struct Prediction {
  bool tags = false;     // some span is recognised as a list, credits, dirs, title or breadcrumbs tag
  bool unknown = false;  // some "!insert" span holds a NUL, which the tag parser never sees
  size_t untouched = 0;  // bytes at the front that must reach the page unchanged
};

bool separator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

Prediction predict(const std::string& t) {
  Prediction p;
  p.untouched = t.size();
  size_t i = 0;
  while (i < t.size()) {
    if (t[i++] != '<') continue;
    size_t open = i - 1;
    size_t start = i;
    while (i < t.size() && i - start < 254 && t[i] != '>') ++i;
    std::string span = t.substr(start, i - start);
    if (i < t.size() && t[i] == '>') ++i;
    if (span.size() < 7 || strncasecmp(span.c_str(), "!insert", 7) != 0) continue;
    std::string rest = span.substr(7);
    if (rest.find('\0') != std::string::npos) {
      p.unknown = true;
      p.untouched = open < p.untouched ? open : p.untouched;
      continue;
    }
    size_t from = 0;
    while (from < rest.size() && separator(rest[from])) ++from;
    size_t to = from;
    while (to < rest.size() && !separator(rest[to])) ++to;
    std::string keyword = rest.substr(from, to - from);
    size_t after = to;
    while (after < rest.size() && separator(rest[after])) ++after;
    const bool alone = after == rest.size();  // the title and breadcrumbs tags take none
    if (strcasecmp(keyword.c_str(), "list") == 0 || strcasecmp(keyword.c_str(), "credits") == 0 ||
        strcasecmp(keyword.c_str(), "dirs") == 0 ||
        (alone && (strcasecmp(keyword.c_str(), "title") == 0 ||
                   strcasecmp(keyword.c_str(), "breadcrumbs") == 0))) {
      p.tags = true;
      p.untouched = open < p.untouched ? open : p.untouched;
      return p;
    }
  }
  return p;
}

// A small list with every text filled, so sorting, filters and meta links all have work.
void fill(FileList& list) {
  static const char* const kEntries[][6] = {
      {"b.html", "Bee", "a _bee_ |here| now", "news", "2/3/2001", "ann"},
      {"a.html", "", "*strong* link", "old", "1/1/99", "bob"},
      {"c.html", "Sea", "|lead|after", "news", "", "ann"},
      {"Z.html", "Zed", "", "", "31-12-2000", ""},
  };
  for (const auto& e : kEntries) {
    FileEntry& entry = list.add();
    for (int key = 0; key < 6; ++key) entry.text(static_cast<SortKey>(key)).assign(e[key]);
  }
}

// Destroyed at exit, which removes the file.
std::unique_ptr<fuzzing::ScratchFile> templatefile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  templatefile = std::make_unique<fuzzing::ScratchFile>("template");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  templatefile->write(data, size);
  TemplateOptions options;
  options.templatename = templatefile->path();
  options.progress.quiet = true;

  char* page = nullptr;
  size_t pagesize = 0;
  FILE* stream = open_memstream(&page, &pagesize);
  if (stream == nullptr) std::abort();
  {
    FileList list;
    fill(list);
    fuzzing::MutedConsole muted;
    if (!writetemplate(makelisting(list, Selection{}), options, stream).ok()) std::abort();
  }
  if (std::fclose(stream) != 0) std::abort();
  std::string output(page, pagesize);
  std::free(page);

  Prediction p = predict(input);
  if (!p.tags && !p.unknown && output != input) {
    fuzzing::fail("a template without insert tags is copied unchanged", input, output);
  }
  if (output.compare(0, p.untouched, input, 0, p.untouched) != 0) {
    fuzzing::fail("the text before the first insert tag is copied unchanged",
                  input.substr(0, p.untouched), output.substr(0, p.untouched));
  }
  return 0;
}
