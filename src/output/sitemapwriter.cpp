// Sitemap: the URL set of the site's pages, cut into numbered files under an index when it
// outgrows one file.
#include "output/sitemapwriter.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/href.h"
#include "text/identity.h"
#include "text/pathtext.h"
#include "text/xmltext.h"

namespace brindlemap {

namespace {

// The comment marks the file as this program's, so that a sitemap made by hand is kept.
constexpr char kUrlsetOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" BRINDLEMAP_SITEMAP_MARK "\n"
    "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr char kUrlsetClose[] = "</urlset>\n";
constexpr char kIndexOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" BRINDLEMAP_SITEMAP_MARK "\n"
    "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr char kIndexClose[] = "</sitemapindex>\n";
// The bytes of a URL line besides its address: the tags and the longest date.
constexpr size_t kMostUrlLine = sizeof "  <url><loc></loc><lastmod>9999-12-31T23:59:59.999999999Z</lastmod></url>\n" + 2;

void appendurl(std::string& out, const ListedDocument& document, const char* baseurl) {
  out += "  <url><loc>";
  appendxmltext(out, absoluteaddress(document.link, baseurl));
  out += "</loc>";
  const DocumentDate date = documentdate(document);
  if (date.known) {
    out += "<lastmod>";
    const std::string when = isodatetime(date);
    // A day is a whole W3C Datetime of its own.
    out.append(when, 0, date.dayonly ? 10 : std::string::npos);
    out += "</lastmod>";
  }
  out += "</url>\n";
}

void flush(std::string& out, FILE* page) {
  std::fwrite(out.data(), 1, out.size(), page);
  out.clear();
}

void writeurls(const std::vector<const ListedDocument*>& pages, size_t begin, size_t end,
               const char* baseurl, FILE* page) {
  std::string out = kUrlsetOpen;
  for (size_t k = begin; k < end && k < pages.size(); ++k) {
    appendurl(out, *pages[k], baseurl);
    if (out.size() >= kFlushSize) flush(out, page);
  }
  out += kUrlsetClose;
  flush(out, page);
}

// The path of a file the run writes, from the listed directory (the working directory), for
// its address under the base URL.
std::string fromlisted(const std::string& path) {
  if (path.empty() || path[0] != '/') return normalizepath(path);
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) return normalizepath(path);
  char* real = realpath(here, nullptr);
  const std::string relative = relativepath(real != nullptr ? real : here, path);
  std::free(real);
  std::free(here);
  return relative;
}

}  // namespace

FurtherFiles plansitemap(const Listing& listing, const SitemapOptions& options,
                         const std::string& outputpath, size_t maxurls, size_t maxbytes) {
  const std::vector<const ListedDocument*> pages = sitepages(listing);
  const size_t frame = std::strlen(kUrlsetOpen) + std::strlen(kUrlsetClose);
  FurtherFiles files;
  // Few enough pages, each under the most its line can take (every byte of an address escaped
  // as "&quot;", the longest form, and a date with its nanoseconds), fit one file unlooked at.
  if (pages.size() <= maxurls) {
    size_t most = frame;
    for (const ListedDocument* document : pages) {
      most += kMostUrlLine + 6 * (document->link.size() + std::strlen(options.baseurl));
    }
    if (most <= maxbytes) return files;
  }
  std::vector<size_t> counts;
  size_t urls = 0, bytes = frame, total = frame;
  std::string url;
  for (const ListedDocument* document : pages) {
    url.clear();
    appendurl(url, *document, options.baseurl);
    total += url.size();
    // A URL that would not fit even alone still gets a file of its own.
    if (urls > 0 && (urls == maxurls || bytes + url.size() > maxbytes)) {
      counts.push_back(urls);
      urls = 0;
      bytes = frame;
    }
    ++urls;
    bytes += url.size();
  }
  if (counts.empty() && pages.size() <= maxurls && total <= maxbytes) return files;
  counts.push_back(urls);
  files.counts = counts;
  for (size_t k = 1; k <= counts.size(); ++k) {
    files.names.push_back(sitemapfilename(outputpath, static_cast<int32_t>(k)));
  }
  return files;
}

std::string sitemapfilename(const std::string& outputname, int32_t part) {
  const size_t length = outputname.size();
  std::string number = "-";
  number += std::to_string(part);
  const size_t slash = outputname.rfind('/');
  const size_t stem = slash == std::string::npos ? 0 : slash + 1;
  if (length >= stem + 5 && strcasecmp(outputname.c_str() + length - 4, ".xml") == 0) {
    return outputname.substr(0, length - 4) + number + outputname.substr(length - 4);
  }
  return outputname + number;
}

Status checksitemap(const SitemapOptions& options, const FurtherFiles& further) {
  const size_t files = further.names.size();
  if (!options.tostdout || files == 0) return Status{};
  return Status::failure(Failure::kRequest, "the sitemap needs " + std::to_string(files) +
                                " numbered files and an index, which standard output cannot "
                                "take; name the output with -o\n");
}

Status writesitemappart(const Listing& listing, const SitemapOptions& options,
                        const FurtherFiles& further, size_t index, FILE* page) {
  const FurtherFiles* files = &further;
  if (index >= files->counts.size()) {
    return Status::failure(Failure::kRequest, "no such sitemap file\n");
  }
  size_t begin = 0;
  for (size_t k = 0; k < index; ++k) begin += files->counts[k];
  writeurls(sitepages(listing), begin, begin + files->counts[index], options.baseurl, page);
  return Status{};
}

Status writesitemap(const Listing& listing, const SitemapOptions& options,
                    const FurtherFiles* further, FILE* page) {
  const std::vector<const ListedDocument*> pages = sitepages(listing);
  const FurtherFiles* files = further;
  if (files == nullptr || files->names.empty()) {
    writeurls(pages, 0, pages.size(), options.baseurl, page);
    return Status{};
  }
  std::string out = kIndexOpen;
  size_t next = 0;
  for (size_t k = 0; k < files->names.size(); ++k) {
    out += "  <sitemap><loc>";
    // Each file by the address of the place it was written.
    appendxmltext(out, joinurl(options.baseurl, pathhref(fromlisted(files->names[k]))));
    out += "</loc>";
    // A file changes when its newest page does, so crawlers may skip the others.
    DocumentDate newest;
    for (size_t end = next + files->counts[k]; next < end && next < pages.size(); ++next) {
      const DocumentDate date = documentdate(*pages[next]);
      if (date.known && (!newest.known || later(date, newest))) newest = date;
    }
    if (newest.known) out += "<lastmod>" + isodatetime(newest) + "</lastmod>";
    out += "</sitemap>\n";
  }
  out += kIndexClose;
  flush(out, page);
  return Status{};
}

}  // namespace brindlemap
