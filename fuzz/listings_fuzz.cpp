// Fuzz target: the JSON, Atom and sitemap writers over entries of arbitrary bytes, checked for
// output a parser takes (valid UTF-8, no character its format forbids), and the meta date
// reading checked against the date comparison it follows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "collect/filelist.h"
#include "text/datetext.h"
#include "fuzzing.h"
#include "output/listing.h"
#include "output/sitemapwriter.h"
#include "output/writer.h"
#include "text/utf8.h"

namespace {

using namespace brindlemap;

// Valid UTF-8 holding no control character but those allowed (line feeds, and tabs and
// carriage returns where the format keeps them raw).
bool cleantext(std::string_view s, bool allowtab) {
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = decodeutf8(s, i);
    if (!c.valid) return false;
    if (c.cp < 0x20 && c.cp != '\n' && !(allowtab && c.cp == '\t')) return false;
    if (c.cp == 0xFFFE || c.cp == 0xFFFF) return false;
    i += c.length;
  }
  return true;
}

template <typename Write>
std::string written(Write write) {
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  if (stream == nullptr) std::abort();
  fuzzing::check(write(stream).ok(), "a writer failed");
  std::fclose(stream);
  std::string text(data, size);
  std::free(data);
  return text;
}

}  // namespace

// The input: texts separated by NUL bytes: the base URL, the author, then six texts per entry
// (name, title, description, category, date, author).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::MutedConsole muted;
  std::vector<std::string> texts = fuzzing::splitnul(data, size, 2 + 6 * 8);
  while (texts.size() < 2) texts.emplace_back();
  FileList list;
  for (size_t k = 2; k + 6 <= texts.size(); k += 6) {
    FileEntry& e = list.add();
    e.filename = texts[k].c_str();
    e.title = texts[k + 1].c_str();
    e.description = texts[k + 2].c_str();
    e.category = texts[k + 3].c_str();
    e.date = texts[k + 4].c_str();
    e.author = texts[k + 5].c_str();
    e.mtime.tv_sec = static_cast<time_t>(texts[k].size()) * 1000003;

    CalendarDay day;
    if (readcalendarday(e.date.text, day)) {
      fuzzing::check(day.year >= 1000 && day.year <= 9999 && day.month >= 1 &&
                         day.month <= 12 && day.day >= 1 && day.day <= 31,
                     "a day out of range");
      char same[16];
      std::snprintf(same, sizeof same, "%d/%d/%d", day.day, day.month, day.year);
      // A day read the comparison's way is the day the comparison sees.
      const std::string_view text(e.date.text);
      if (text.size() != 10 || text[4] != '-') {
        if (comparedates(e.date.text, same) != 0) fuzzing::fail("day", same, e.date.text);
      }
    }
  }
  FeedOptions feed;
  feed.baseurl = texts[0].c_str();
  feed.author = texts[1].c_str();
  SitemapOptions site;
  site.baseurl = feed.baseurl;
  Selection selection;
  selection.ignoreold = false;
  selection.plaintext = true;
  const Listing listing = makelisting(list, selection);
  // The plain texts are valid UTF-8 whatever the markup held.
  for (const ListedDocument& d : listing.documents) {
    for (const std::string_view plain : {d.title(), d.description()}) {
      for (size_t i = 0; i < plain.size();) {
        const Utf8Char c = decodeutf8(plain, i);
        if (!c.valid) {
          fuzzing::fail("plain text is UTF-8", std::string(d.titlehtml()), std::string(plain));
        }
        i += c.length;
      }
    }
  }
  const std::string json =
      written([&](FILE* stream) { return writejson(listing, JsonOptions{}, stream); });
  if (!cleantext(json, false)) fuzzing::fail("JSON text", "", json);
  const std::string atom = written([&](FILE* stream) { return writeatom(listing, feed, stream); });
  if (!cleantext(atom, true)) fuzzing::fail("Atom text", "", atom);
  const FurtherFiles files = plansitemap(listing, site, "sitemap.xml", 2, 4096);
  size_t pages = 0;
  for (size_t k = 0; k < files.names.size(); ++k) {
    pages += files.counts[k];
    const std::string part =
        written([&](FILE* stream) { return writesitemappart(listing, site, files, k, stream); });
    if (!cleantext(part, true)) fuzzing::fail("sitemap text", "", part);
  }
  // Every page in one numbered file, when there are any.
  if (!files.names.empty() && pages != sitepages(listing).size()) {
    fuzzing::fail("every page in a numbered file", std::to_string(sitepages(listing).size()),
                  std::to_string(pages));
  }
  const std::string sitemap =
      written([&](FILE* stream) { return writesitemap(listing, site, &files, stream); });
  if (!cleantext(sitemap, true)) fuzzing::fail("sitemap text", "", sitemap);
  return 0;
}
