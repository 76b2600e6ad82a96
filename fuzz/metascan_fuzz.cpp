// Fuzz target: the metadata scanner on arbitrary documents, against a plain model of its rules.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "collect/metascan.h"
#include "fuzzing.h"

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

// The stored form of a title or value: it ends at its first NUL byte. Whether a newline inside
// it is kept is the scanner's choice, so both sides are compared without newlines.
std::string stored(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\0') break;
    if (c != '\n') out.push_back(c);
  }
  return out;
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

std::string orempty(const char* text) {
  return text == nullptr ? std::string("(none)") : std::string(text);
}

bool same(const MetaPair* got, const Pair& want) {
  return got->name != nullptr && got->content != nullptr &&
         stored(got->name) == stored(want.name) && stored(got->content) == stored(want.content);
}

// Checks the scanner's result for the document against the model.
void compare(const MetaInfo* info, const Scan& want) {
  if (info == nullptr) fuzzing::fail("a readable document gave no result", "a result", "null");
  if (want.hastitle != (info->title != nullptr) ||
      (info->title != nullptr && stored(info->title) != stored(want.title))) {
    fuzzing::fail("title", want.hastitle ? stored(want.title) : "(none)",
                  info->title != nullptr ? stored(info->title) : "(none)");
  }
  size_t expected = want.pairs.size() < kMetaSlots ? want.pairs.size() : kMetaSlots;
  if (info->count < 0 || info->count > kMetaSlots || static_cast<size_t>(info->count) != expected) {
    fuzzing::fail("pair count", std::to_string(expected), std::to_string(info->count));
  }
  for (int slot = 0; slot < kMetaSlots; ++slot) {
    const MetaPair* got = info->pairs[slot];
    if (slot >= info->count) {
      fuzzing::check(got == nullptr, "slots from count on are empty");
      continue;
    }
    if (got == nullptr || got->name == nullptr || got->content == nullptr) {
      fuzzing::fail("a stored pair lacks a text", "both texts", "missing");
    }
    // What fills the last slot once more than twenty pairs closed is the scanner's choice; it
    // must still be one of the pairs that did not fit before it.
    bool ok = same(got, want.pairs[slot]);
    for (size_t later = slot + 1; !ok && slot == kMetaSlots - 1 && later < want.pairs.size();
         ++later) {
      ok = same(got, want.pairs[later]);
    }
    if (!ok) {
      fuzzing::fail(("pair in slot " + std::to_string(slot)).c_str(),
                    stored(want.pairs[slot].name) + "=" + stored(want.pairs[slot].content),
                    orempty(got->name) + "=" + orempty(got->content));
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
  document->write(data, size);
  MetaInfo* info = meta_scan_file(document->path());
  compare(info, model(data, size));
  meta_info_free(info);

  // Whatever state the document ended in, the next scan starts afresh.
  static const char kNext[] = "<title>next</title><meta content=\"c\" name=\"n\">";
  document->write(reinterpret_cast<const unsigned char*>(kNext), sizeof kNext - 1);
  info = meta_scan_file(document->path());
  compare(info, model(reinterpret_cast<const unsigned char*>(kNext), sizeof kNext - 1));
  meta_info_free(info);
  return 0;
}
