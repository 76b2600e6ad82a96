// Sitemap (sitemaps.org protocol 0.9): one file of URLs, or numbered files and their index.
//
// One sitemap file holds at most 50,000 URLs and 50 MB (52,428,800 bytes). A site that fits is
// written as one <urlset> at the output name. A larger one is cut, in list order, into numbered
// files beside the output (sitemapfilename: "sitemap.xml" gives "sitemap-1.xml",
// "sitemap-2.xml", ...), each filled as far as both limits allow, and the output becomes a
// <sitemapindex> naming each by the address of the place it was written, each dated by its
// newest document. The site's pages are the listing's documents and its own index pages
// (sitepages), so the page a search engine most needs is never left out.
// The calling sequence is the one of every format (driver/formats.h): plansitemap, checksitemap,
// writesitemappart for every numbered file, then writesitemap into the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/listing.h"
#include "output/writer.h"
#include "text/status.h"

namespace brindlemap {

inline constexpr size_t kSitemapMaxUrls = 50000;
inline constexpr size_t kSitemapMaxBytes = 52428800;

// Returns the numbered files the site's pages need when the output is written at outputpath
// (its links followed; the format's default name for standard output): their paths beside it
// and the number of pages in each, in list order; nothing when the pages fit in one file.
FurtherFiles plansitemap(const Listing& listing, const SitemapOptions& options,
                         const std::string& outputpath, size_t maxurls = kSitemapMaxUrls,
                         size_t maxbytes = kSitemapMaxBytes);

// Returns the name of numbered file part for the output outputname: "-N" goes before a final
// ".xml" (any case), or at the end of a name without one.
std::string sitemapfilename(const std::string& outputname, int32_t part);

// Fails (status 1, nothing written) when further names numbered files but the sitemap is to go
// to standard output (options.tostdout), which can take one file only.
Status checksitemap(const SitemapOptions& options, const FurtherFiles& further);

// Writes numbered file index (0-based) of further: its share of the pages as a urlset. Fails
// (status 1) for an index further does not have.
Status writesitemappart(const Listing& listing, const SitemapOptions& options,
                        const FurtherFiles& further, size_t index, FILE* page);

}  // namespace brindlemap
