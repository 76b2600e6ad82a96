// Atom feed (RFC 4287): the newest documents, each an entry with its own address and date.
//
// An entry is dated by its meta date when that names a day, else by its modification time; the
// feed is ordered newest first (a stable sort, so the list order decides among equal dates) and
// cut at the limit. Ids are the documents' absolute addresses under the base URL, which stay
// the same from run to run as long as the documents keep their names. Titles and summaries are
// plain text (type="text"): the documents' <title>s and meta descriptions with their character
// references decoded and tags removed, so a reader shows exactly what the page shows.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "output/href.h"
#include "output/listing.h"
#include "output/writer.h"
#include "text/identity.h"
#include "text/htmltext.h"
#include "text/pathtext.h"
#include "text/xmltext.h"

namespace brindlemap {

namespace {

struct FeedEntry {
  const ListedDocument* document;
  DocumentDate date;
  size_t position;  // in list order, which decides among equal dates
};

// True when a goes before b in the feed: newer, or as new and earlier in the list.
bool before(const FeedEntry& a, const FeedEntry& b) {
  if (later(a.date, b.date)) return true;
  if (later(b.date, a.date)) return false;
  return a.position < b.position;
}

// The entries of the feed, newest first, at most limit of them. A heap of the best so far, its
// last one on top, keeps memory to the limit however many documents there are.
std::vector<FeedEntry> feedentries(const Listing& listing, int32_t most) {
  const size_t limit = most > 0 ? static_cast<size_t>(most) : 0;
  std::vector<FeedEntry> feed;
  if (limit == 0) return feed;
  for (size_t position = 0; position < listing.documents.size(); ++position) {
    const ListedDocument& document = listing.documents[position];
    const FeedEntry item{&document, documentdate(document), position};
    if (feed.size() < limit) {
      feed.push_back(item);
      std::push_heap(feed.begin(), feed.end(), before);
    } else if (before(item, feed.front())) {
      std::pop_heap(feed.begin(), feed.end(), before);
      feed.back() = item;
      std::push_heap(feed.begin(), feed.end(), before);
    }
  }
  std::sort_heap(feed.begin(), feed.end(), before);
  return feed;
}

void element(std::string& out, const char* indent, const char* name, std::string_view text,
             const char* attributes = "") {
  out += indent;
  out += '<';
  out += name;
  out += attributes;
  out += '>';
  appendxmltext(out, text);
  out += "</";
  out += name;
  out += ">\n";
}

void author(std::string& out, const char* indent, std::string_view name) {
  out += indent;
  out += "<author><name>";
  appendxmltext(out, name);
  out += "</name></author>\n";
}

void link(std::string& out, const char* indent, const char* rel, const char* type,
          const std::string& href) {
  out += indent;
  out += "<link rel=\"";
  out += rel;
  out += "\" type=\"";
  out += type;
  out += "\" href=\"";
  appendxmltext(out, href);
  out += "\"/>\n";
}

void appendentry(std::string& out, const FeedEntry& item, const FeedOptions& feed) {
  const ListedDocument& document = *item.document;
  const std::string where = absoluteaddress(document.link, feed.baseurl);
  out += "  <entry>\n";
  element(out, "    ", "title", document.titlehtml().empty() ? document.file() : document.title(),
          " type=\"text\"");
  link(out, "    ", "alternate", "text/html", where);
  element(out, "    ", "id", where);
  element(out, "    ", "updated", isodatetime(item.date));
  // An entry without an author of its own has the feed's.
  if (!document.author().empty()) {
    author(out, "    ", document.author());
  } else if (feed.author[0] != '\0') {
    author(out, "    ", feed.author);
  }
  if (!document.description().empty()) {
    element(out, "    ", "summary", document.description(), " type=\"text\"");
  }
  out += "  </entry>\n";
}

}  // namespace

Status writeatom(const Listing& listing, const FeedOptions& feed, FILE* page) {
  const std::vector<FeedEntry> entries = feedentries(listing, feed.limit);
  const std::string self = outputaddress(feed.pagename, feed.baseurl);
  DocumentDate updated;
  updated.seconds = feed.generated;
  if (!entries.empty()) updated = entries.front().date;

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  const std::string title = plaintext(feed.pagetitle);
  element(out, "  ", "title", title, " type=\"text\"");
  element(out, "  ", "id", self);
  element(out, "  ", "updated", isodatetime(updated));
  link(out, "  ", "self", "application/atom+xml", self);
  link(out, "  ", "alternate", "text/html", joinurl(feed.baseurl, ""));
  // Atom wants an author for every entry: --author, or else, when some entry names none, the
  // feed's own title stands as the feed's author, which such entries take.
  bool anonymous = false;
  for (const FeedEntry& item : entries) anonymous = anonymous || item.document->author().empty();
  if (feed.author[0] != '\0') {
    author(out, "  ", feed.author);
  } else if (anonymous) {
    author(out, "  ", title);
  }
  out += "  <generator uri=\"";
  appendxmltext(out, kHomePage);
  out += "\" version=\"";
  out += kVersionNumber;
  out += "\">";
  out += kProgramName;
  out += "</generator>\n";
  for (const FeedEntry& item : entries) {
    appendentry(out, item, feed);
    if (out.size() >= kFlushSize) {
      std::fwrite(out.data(), 1, out.size(), page);
      out.clear();
    }
  }
  out += "</feed>\n";
  std::fwrite(out.data(), 1, out.size(), page);
  return Status{};
}

}  // namespace brindlemap
