// Fuzz target: the metadata scanner on arbitrary documents, against a plain model of its rules.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "collect/metascan.h"
#include "fuzzing.h"

using namespace brindlemap;

namespace {

struct Pair {
  std::string name;
  std::string content;
};

struct Scan {
  bool hastitle = false;
  std::string title;
  std::vector<Pair> pairs;  // every pair whose tag closed with both texts, none dropped
};

// The stored form of a title or value: the document's bytes, line ends included, up to the
// first NUL.
std::string stored(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

bool samename(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// The scanner's rules written the slow, obvious way: at each position at most one keyword can
// start (they differ in their second byte), and a keyword always outmatches the one-byte rules.
Scan model(const unsigned char* data, size_t size) {
  enum { kInitial, kTitle, kMeta, kName, kContent } cond = kInitial;
  Scan scan;
  size_t start = 0;  // where the text being gathered began
  Pair pending;
  bool hasname = false;
  bool hascontent = false;
  auto at = [&](size_t i, const char* keyword) {
    size_t n = std::strlen(keyword);
    return i + n <= size && std::memcmp(data + i, keyword, n) == 0;
  };
  auto text = [&](size_t from, size_t to) {
    return std::string(reinterpret_cast<const char*>(data) + from, to - from);
  };
  size_t i = 0;
  while (i < size) {
    if (at(i, "<title>")) {
      cond = kTitle;
      i += 7;
      start = i;
      continue;
    }
    if (at(i, "<meta")) {
      hasname = hascontent = false;
      cond = kMeta;
      i += 5;
      continue;
    }
    switch (cond) {
      case kInitial:
        ++i;
        break;
      case kTitle:
        if (at(i, "</title>")) {
          scan.hastitle = true;
          scan.title = text(start, i);
          cond = kInitial;
          i += 8;
        } else {
          ++i;
        }
        break;
      case kMeta:
        if (data[i] == '>') {
          if (hasname && hascontent) scan.pairs.push_back(pending);
          hasname = hascontent = false;
          cond = kInitial;
          ++i;
        } else if (at(i, "name=\"")) {
          cond = kName;
          i += 6;
          start = i;
        } else if (at(i, "content=\"")) {
          cond = kContent;
          i += 9;
          start = i;
        } else {
          ++i;
        }
        break;
      case kName:
      case kContent:
        if (data[i] == '"') {
          if (cond == kName) {
            pending.name = text(start, i);
            hasname = true;
          } else {
            pending.content = text(start, i);
            hascontent = true;
          }
          cond = kMeta;
        }
        ++i;
        break;
    }
  }
  return scan;
}

bool same(const MetaPair* got, const Pair& want) {
  return got->name != nullptr && got->content != nullptr && got->name == stored(want.name) &&
         got->content == stored(want.content);
}

std::string show(const Pair& p) {
  return stored(p.name) + "=" + stored(p.content);
}

// Checks the scanner's result for the document against the model.
void compare(const MetaInfo* info, const Scan& want) {
  if (info == nullptr) fuzzing::fail("a readable document gave no result", "a result", "null");
  if (want.hastitle != (info->title != nullptr) ||
      (info->title != nullptr && info->title != stored(want.title))) {
    fuzzing::fail("title", want.hastitle ? stored(want.title) : "(none)",
                  info->title != nullptr ? info->title : "(none)");
  }
  size_t expected = want.pairs.size() < kMetaSlots ? want.pairs.size() : kMetaSlots;
  if (info->count < 0 || info->count > kMetaSlots || static_cast<size_t>(info->count) != expected) {
    fuzzing::fail("pair count", std::to_string(expected), std::to_string(info->count));
  }
  for (int slot = 0; slot < kMetaSlots; ++slot) {
    const MetaPair* got = info->pairs[slot];
    if (slot >= info->count) {
      fuzzing::check(got == nullptr, "slots from count on are empty");
    } else if (got == nullptr || got->name == nullptr || got->content == nullptr) {
      fuzzing::fail("a stored pair lacks a text", "both texts", "missing");
    }
  }
  // The slots hold pairs of the document in closing order: all of them while they fit, and
  // once more than twenty closed, a selection that still has the first pair of each name that
  // the entry is filled from.
  size_t next = 0;
  for (int slot = 0; slot < info->count; ++slot) {
    while (next < want.pairs.size() && !same(info->pairs[slot], want.pairs[next])) ++next;
    if (next == want.pairs.size()) {
      fuzzing::fail(("pair in slot " + std::to_string(slot)).c_str(),
                    slot < static_cast<int>(want.pairs.size()) ? show(want.pairs[slot]) : "",
                    std::string(info->pairs[slot]->name) + "=" + info->pairs[slot]->content);
    }
    ++next;
  }
  for (const char* key : {"description", "category", "author", "date"}) {
    const Pair* first = nullptr;
    for (const Pair& p : want.pairs) {
      if (first == nullptr && samename(stored(p.name), key)) first = &p;
    }
    const MetaPair* kept = nullptr;
    for (int slot = 0; slot < info->count && kept == nullptr; ++slot) {
      if (samename(info->pairs[slot]->name, key)) kept = info->pairs[slot];
    }
    if ((first == nullptr) != (kept == nullptr) || (first != nullptr && !same(kept, *first))) {
      fuzzing::fail(("the first pair named " + std::string(key)).c_str(),
                    first != nullptr ? show(*first) : "(none)",
                    kept != nullptr ? std::string(kept->name) + "=" + kept->content : "(none)");
    }
  }
}

fuzzing::ScratchFile* document;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  document = new fuzzing::ScratchFile("metascan");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reads as short as one byte put refills at every place in a keyword, title or value; the
  // document's last byte picks the size, so an input always replays the same way.
  static const size_t kReadSizes[] = {1, 2, 3, 5, 8, 16, 17, 31, 64, 4096, 0};
  // One scanner for every input, as a run reuses its scanner for each document.
  static MetaScanner scanner;
  Status status;
  scanner.setreadsize(size > 0 ? kReadSizes[data[size - 1] % std::size(kReadSizes)] : 0);
  document->write(data, size);
  MetaInfo* info = scanner.scanfile(document->path(), status);
  compare(info, model(data, size));
  freemetainfo(info);

  // Whatever state the document ended in, the next scan starts afresh.
  static const char kNext[] = "<title>next</title><meta content=\"c\" name=\"n\">";
  document->write(reinterpret_cast<const unsigned char*>(kNext), sizeof kNext - 1);
  info = scanner.scanfile(document->path(), status);
  compare(info, model(reinterpret_cast<const unsigned char*>(kNext), sizeof kNext - 1));
  freemetainfo(info);
  return 0;
}
