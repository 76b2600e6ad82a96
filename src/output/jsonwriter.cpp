// JSON listing: one object naming the generator, the time, the directory and every document.
//
// One document per line, so that line tools can still take the listing apart. Titles and
// descriptions come as a reader sees them (title, description, with description_source) and
// as the head's markup (title_html, description_html); a redirect page names its target. Texts are bytes without an encoding: jsonstring passes
// well-formed UTF-8 and writes anything else as U+FFFD, while href keeps every byte of the name
// through percent-encoding.
#include <charconv>
#include <cstdio>
#include <string>

#include "output/listing.h"
#include "output/writer.h"
#include "text/identity.h"
#include "text/isotime.h"
#include "text/jsontext.h"

namespace brindlemap {

namespace {

void appendfield(std::string& out, const char* name, std::string_view text) {
  out += ", \"";
  out += name;
  out += "\": ";
  appendjsonstring(out, text);
}

void appenddocument(std::string& out, const ListedDocument& document) {
  out += "{\"file\": ";
  appendjsonstring(out, document.file());
  out += ", \"href\": ";
  appendjsonstring(out, document.link);
  // The texts as a reader sees them (the title from <title>, the first <h1>, og:title or the
  // file name; the description from the head or the first paragraph, cut at a word), and the
  // head's title and description also as the document's markup.
  appendfield(out, "title", document.shown());
  if (document.titlehtml().empty()) {
    out += ", \"title_html\": null";
  } else {
    appendfield(out, "title_html", document.titlehtml());
  }
  appendfield(out, "description", document.summary());
  out += ", \"description_source\": ";
  switch (document.summarysource()) {
    case SummarySource::kNone: out += "null"; break;
    case SummarySource::kDescription: out += "\"description\""; break;
    case SummarySource::kOpenGraph: out += "\"og:description\""; break;
    case SummarySource::kTwitter: out += "\"twitter:description\""; break;
    case SummarySource::kText: out += "\"text\""; break;
  }
  appendfield(out, "description_html", document.descriptionhtml());
  if (!document.redirect().empty()) appendfield(out, "redirect_to", document.redirect());
  appendfield(out, "category", document.category());
  appendfield(out, "author", document.author());
  appendfield(out, "date", document.date());
  char size[24];
  const auto written = std::to_chars(size, size + sizeof size, document.size());
  out += ", \"size\": ";
  out.append(size, written.ptr);
  out += ", \"mtime\": ";
  std::string mtime;
  if (document.mtimeknown) {
    mtime = isotime(document.mtime().tv_sec, document.mtime().tv_nsec, TimeZone::utc);
  }
  if (mtime.empty()) {
    out += "null";
  } else {
    appendjsonstring(out, mtime);
  }
  out += '}';
}

}  // namespace

Status writejson(const Listing& listing, const JsonOptions& options, FILE* page) {
  std::string out = "{\n  \"generator\": ";
  appendjsonstring(out, kVersionLine);
  out += ",\n  \"generated\": ";
  std::string generated;
  if (options.showdate && options.generated != static_cast<time_t>(-1)) {
    generated = isotime(options.generated, 0, TimeZone::utc);
  }
  if (generated.empty()) {
    out += "null";
  } else {
    appendjsonstring(out, generated);
  }
  out += ",\n  \"directory\": ";
  appendjsonstring(out, listing.directory);
  out += ",\n  \"documents\": [";
  const std::vector<ListedDocument>& documents = listing.documents;
  for (size_t k = 0; k < documents.size(); ++k) {
    out += k == 0 ? "\n    " : ",\n    ";
    appenddocument(out, documents[k]);
    // Written in blocks, so that a long listing never sits in memory whole.
    if (out.size() >= kFlushSize) {
      std::fwrite(out.data(), 1, out.size(), page);
      out.clear();
    }
  }
  out += documents.empty() ? "]\n}\n" : "\n  ]\n}\n";
  std::fwrite(out.data(), 1, out.size(), page);
  return Status{};
}

}  // namespace brindlemap
