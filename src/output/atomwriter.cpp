// Atom feed (RFC 4287): the newest documents, each an entry with its own address and date.
//
// An entry is dated by its meta date when that names a day, else by its modification time; the
// feed is ordered newest first (a stable sort, so the list order decides among equal dates) and
// cut at the limit. Ids are the documents' absolute addresses under the base URL, which stay
// the same from run to run as long as the documents keep their names. Titles come from HTML
// (the page title and the documents' <title>s, which may hold character references), hence
// type="html"; summaries are the meta descriptions as plain text.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "output/documents.h"
#include "text/identity.h"
#include "output/writer.h"
#include "text/htmltext.h"
#include "text/messagetext.h"
#include "text/pathtext.h"
#include "text/xmltext.h"

namespace brindlemap {

namespace {

struct FeedEntry {
  const FileEntry* entry;
  DocumentDate date;
  size_t position;  // in list order, which decides among equal dates
};

// True when a goes before b in the feed: newer, or as new and earlier in the list.
bool before(const FeedEntry& a, const FeedEntry& b) {
  if (a.date.seconds != b.date.seconds) return a.date.seconds > b.date.seconds;
  if (a.date.nanoseconds != b.date.nanoseconds) return a.date.nanoseconds > b.date.nanoseconds;
  return a.position < b.position;
}

// The entries of the feed, newest first, at most request.limit of them. A heap of the best so
// far, its last one on top, keeps memory to the limit however many documents there are.
std::vector<FeedEntry> feedentries(const FileList& list, const PageRequest& request) {
  const size_t limit = request.limit > 0 ? static_cast<size_t>(request.limit) : 0;
  std::vector<FeedEntry> feed;
  size_t position = 0;
  for (const FileEntry& entry : list) {
    if (listed(entry, request.list) && limit > 0) {
      const FeedEntry item{&entry, documentdate(entry), position++};
      if (feed.size() < limit) {
        feed.push_back(item);
        std::push_heap(feed.begin(), feed.end(), before);
      } else if (before(item, feed.front())) {
        std::pop_heap(feed.begin(), feed.end(), before);
        feed.back() = item;
        std::push_heap(feed.begin(), feed.end(), before);
      }
    }
  }
  std::sort_heap(feed.begin(), feed.end(), before);
  return feed;
}

void element(std::string& out, const char* indent, const char* name, const std::string& text,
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

void author(std::string& out, const char* indent, const char* name) {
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

void appendentry(std::string& out, const FeedEntry& item, const PageRequest& request) {
  const FileEntry& entry = *item.entry;
  const std::string address = documentaddress(entry, request);
  out += "  <entry>\n";
  const std::string title =
      entry.title.empty() ? htmlescaped(documentpath(entry)) : std::string(entry.title.text);
  element(out, "    ", "title", title, " type=\"html\"");
  link(out, "    ", "alternate", "text/html", address);
  element(out, "    ", "id", address);
  element(out, "    ", "updated", isodatetime(item.date));
  author(out, "    ", entry.author.empty() ? request.author : entry.author.text);
  if (!entry.description.empty()) {
    element(out, "    ", "summary", entry.description.text, " type=\"text\"");
  }
  out += "  </entry>\n";
}

}  // namespace

Status checkatom(const FileList& list, const PageRequest& request) {
  if (request.author[0] != '\0') return Status{};
  ListOptions quiet = request.list;
  quiet.verbose = false;
  PageRequest checked = request;
  checked.list = quiet;
  for (const FeedEntry& item : feedentries(list, checked)) {
    if (item.entry->author.empty()) {
      return Status::failure(Failure::kRequest, "a feed needs an author: " +
                                    messagetext(documentpath(*item.entry)) +
                                    " names none in a meta author; give --author=NAME\n");
    }
  }
  return Status{};
}

Status writeatom(FileList& list, const PageRequest& request, FILE* page) {
  const std::vector<FeedEntry> feed = feedentries(list, request);
  const std::string self = outputaddress(request.pagename, request);
  DocumentDate updated;
  updated.seconds = request.credits.generated;
  if (!feed.empty()) updated = feed.front().date;

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  element(out, "  ", "title", request.pagetitle, " type=\"html\"");
  element(out, "  ", "id", self);
  element(out, "  ", "updated", isodatetime(updated));
  link(out, "  ", "self", "application/atom+xml", self);
  link(out, "  ", "alternate", "text/html", joinurl(request.baseurl, ""));
  if (request.author[0] != '\0') author(out, "  ", request.author);
  out += "  <generator uri=\"";
  appendxmltext(out, kHomePage);
  out += "\" version=\"";
  out += kVersionNumber;
  out += "\">";
  out += kProgramName;
  out += "</generator>\n";
  for (const FeedEntry& item : feed) {
    appendentry(out, item, request);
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
