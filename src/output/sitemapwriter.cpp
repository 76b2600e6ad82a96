// Sitemap: the URL set of the listed documents, cut into numbered files under an index when it
// outgrows one file.
#include "output/sitemapwriter.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "output/documents.h"
#include "text/xmltext.h"

namespace brindlemap {

namespace {

constexpr char kUrlsetOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr char kUrlsetClose[] = "</urlset>\n";
constexpr char kIndexOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr char kIndexClose[] = "</sitemapindex>\n";

void appendurl(std::string& out, const FileEntry& entry, const PageRequest& request) {
  out += "  <url><loc>";
  appendxmltext(out, documentaddress(entry, request));
  out += "</loc>";
  const DocumentDate date = documentdate(entry);
  if (date.known) {
    out += "<lastmod>";
    std::string when = isodatetime(date);
    // A day is a whole W3C Datetime of its own.
    out += date.dayonly ? when.substr(0, 10) : when;
    out += "</lastmod>";
  }
  out += "</url>\n";
}

void flush(std::string& out, FILE* page) {
  std::fwrite(out.data(), 1, out.size(), page);
  out.clear();
}

}  // namespace

std::vector<size_t> plansitemap(const FileList& list, const PageRequest& request, size_t maxurls,
                                size_t maxbytes) {
  ListOptions quiet = request.list;
  quiet.verbose = false;
  const std::vector<const FileEntry*> entries = listedentries(list, quiet);
  const size_t frame = std::strlen(kUrlsetOpen) + std::strlen(kUrlsetClose);
  std::vector<size_t> parts;
  size_t urls = 0, bytes = frame, total = frame;
  std::string url;
  for (const FileEntry* entry : entries) {
    url.clear();
    appendurl(url, *entry, request);
    total += url.size();
    // A URL that would not fit even alone still gets a file of its own.
    if (urls > 0 && (urls == maxurls || bytes + url.size() > maxbytes)) {
      parts.push_back(urls);
      urls = 0;
      bytes = frame;
    }
    ++urls;
    bytes += url.size();
  }
  if (parts.empty() && entries.size() <= maxurls && total <= maxbytes) return {};
  parts.push_back(urls);
  return parts;
}

std::vector<size_t> splitsitemap(const FileList& list, const PageRequest& request) {
  return plansitemap(list, request);
}

std::string sitemapfilename(const char* outputname, int32_t part) {
  std::string name = outputname;
  const size_t length = name.size();
  std::string number = "-";
  number += std::to_string(part);
  const size_t slash = name.rfind('/');
  const size_t stem = slash == std::string::npos ? 0 : slash + 1;
  if (length >= stem + 5 && strcasecmp(name.c_str() + length - 4, ".xml") == 0) {
    return name.substr(0, length - 4) + number + name.substr(length - 4);
  }
  return name + number;
}

Status checksitemap(const FileList&, const PageRequest& request) {
  const size_t files = request.parts.size();
  if (request.list.outputname != nullptr || files == 0) return Status{};
  return Status::failure(Failure::kRequest, "the sitemap needs " + std::to_string(files) +
                                " numbered files and an index, which standard output cannot "
                                "take; name the output with -o\n");
}

Status writesitemap(FileList& list, const PageRequest& request, FILE* page) {
  const std::vector<size_t>& parts = request.parts;
  std::string out;
  if (!parts.empty() && request.part == 0) {
    ListOptions quiet = request.list;
    quiet.verbose = false;
    const std::vector<const FileEntry*> entries = listedentries(list, quiet);
    out = kIndexOpen;
    size_t next = 0;
    for (size_t k = 1; k <= parts.size(); ++k) {
      out += "  <sitemap><loc>";
      const std::string name = sitemapfilename(request.pagename, static_cast<int32_t>(k));
      appendxmltext(out, outputaddress(name, request));
      out += "</loc>";
      // A file changes when its newest document does, so crawlers may skip the others.
      DocumentDate newest;
      for (size_t end = next + parts[k - 1]; next < end && next < entries.size(); ++next) {
        const DocumentDate date = documentdate(*entries[next]);
        if (date.known && (!newest.known || date.seconds > newest.seconds ||
                           (date.seconds == newest.seconds && date.nanoseconds > newest.nanoseconds))) {
          newest = date;
        }
      }
      if (newest.known) out += "<lastmod>" + isodatetime(newest) + "</lastmod>";
      out += "</sitemap>\n";
    }
    out += kIndexClose;
    flush(out, page);
    return Status{};
  }
  // The entries of this file: all of them, or the part's share in list order.
  size_t begin = 0, end = static_cast<size_t>(-1);
  if (!parts.empty()) {
    const size_t part = static_cast<size_t>(request.part);
    if (part > parts.size()) {
      return Status::failure(Failure::kRequest, "no such sitemap file\n");
    }
    begin = 0;
    for (size_t k = 0; k + 1 < part; ++k) begin += parts[k];
    end = begin + parts[part - 1];
  }
  ListOptions options = request.list;
  options.verbose = options.verbose && request.part <= 1;  // the skipped entries, once
  const std::vector<const FileEntry*> entries = listedentries(list, options);
  out = kUrlsetOpen;
  for (size_t k = begin; k < entries.size() && k < end; ++k) {
    appendurl(out, *entries[k], request);
    if (out.size() >= kFlushSize) flush(out, page);
  }
  out += kUrlsetClose;
  flush(out, page);
  return Status{};
}

}  // namespace brindlemap
