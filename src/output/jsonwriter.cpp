// JSON listing: one object naming the generator, the time, the directory and every document.
//
// One document per line, so that line tools can still take the listing apart. Texts are bytes
// without an encoding: jsonstring passes well-formed UTF-8 and writes anything else as U+FFFD,
// while href keeps every byte of the name through percent-encoding.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "output/documents.h"
#include "text/identity.h"
#include "output/writer.h"
#include "text/isotime.h"
#include "text/jsontext.h"

namespace brindlemap {

namespace {

void appendfield(std::string& out, const char* name, const SString& text) {
  out += ", \"";
  out += name;
  out += "\": ";
  appendjsonstring(out, text.text);
}

void appenddocument(std::string& out, const FileEntry& entry, const PageRequest& request) {
  out += "{\"file\": ";
  appendjsonstring(out, documentpath(entry));
  out += ", \"href\": ";
  appendjsonstring(out, documentlink(entry, request));
  out += ", \"title\": ";
  if (entry.title.empty()) {
    out += "null";
  } else {
    appendjsonstring(out, entry.title.text);
  }
  appendfield(out, "description", entry.description);
  appendfield(out, "category", entry.category);
  appendfield(out, "author", entry.author);
  appendfield(out, "date", entry.date);
  char size[32];
  std::snprintf(size, sizeof size, "%" PRId64, entry.size);
  out += ", \"size\": ";
  out += size;
  out += ", \"mtime\": ";
  std::string mtime;
  if (entry.mtime.tv_sec != 0 || entry.mtime.tv_nsec != 0) {
    mtime = isotime(entry.mtime.tv_sec, entry.mtime.tv_nsec, TimeZone::utc);
  }
  if (mtime.empty()) {
    out += "null";
  } else {
    appendjsonstring(out, mtime);
  }
  out += '}';
}

}  // namespace

Status writejson(FileList& list, const PageRequest& request, FILE* page) {
  std::string out = "{\n  \"generator\": ";
  appendjsonstring(out, kVersionLine);
  out += ",\n  \"generated\": ";
  std::string generated;
  if (request.credits.showdate) generated = isotime(request.credits.generated, 0, TimeZone::utc);
  if (generated.empty()) {
    out += "null";
  } else {
    appendjsonstring(out, generated);
  }
  out += ",\n  \"directory\": ";
  appendjsonstring(out, request.directory);
  out += ",\n  \"documents\": [";
  const std::vector<const FileEntry*> entries = listedentries(list, request.list);
  for (size_t k = 0; k < entries.size(); ++k) {
    out += k == 0 ? "\n    " : ",\n    ";
    appenddocument(out, *entries[k], request);
    // Written in blocks, so that a long listing never sits in memory whole.
    if (out.size() >= kFlushSize) {
      std::fwrite(out.data(), 1, out.size(), page);
      out.clear();
    }
  }
  out += entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
  std::fwrite(out.data(), 1, out.size(), page);
  return Status{};
}

}  // namespace brindlemap
