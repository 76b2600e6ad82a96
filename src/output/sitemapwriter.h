// Sitemap (sitemaps.org protocol 0.9): one file of URLs, or numbered files and their index.
//
// One sitemap file holds at most 50,000 URLs and 50 MB (52,428,800 bytes). A listing that
// fits is written as one <urlset> at the output name. A larger one is cut, in list order, into
// numbered files (sitemapfilename: "sitemap.xml" gives "sitemap-1.xml", "sitemap-2.xml", ...),
// each filled as far as both limits allow, and the output becomes a <sitemapindex> naming them
// by their addresses under the base URL (so the numbered files are to be published beside it),
// each dated by its newest document.
// The calling sequence is FormatInfo's (formats.h): splitsitemap into request.parts,
// checksitemap, then writesitemap for every part from 1 to request.parts.size(), then part 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "output/writer.h"
#include "text/status.h"

namespace brindlemap {

inline constexpr size_t kSitemapMaxUrls = 50000;
inline constexpr size_t kSitemapMaxBytes = 52428800;

// Returns the number of entries in each numbered file, for the listed entries (listedentries)
// under the given limits; an empty result when they fit in one file.
std::vector<size_t> plansitemap(const FileList& list, const PageRequest& request,
                                size_t maxurls = kSitemapMaxUrls,
                                size_t maxbytes = kSitemapMaxBytes);

// plansitemap under the protocol's limits.
std::vector<size_t> splitsitemap(const FileList& list, const PageRequest& request);

// Returns the name of numbered file part for the output outputname: "-N" goes before a final
// ".xml" (any case), or at the end of a name without one.
std::string sitemapfilename(const char* outputname, int32_t part);

// Fails (status 1, nothing written) when request.parts asks for numbered files but the sitemap
// is to go to standard output (request.list.outputname is null), which can take one file only.
Status checksitemap(const FileList& list, const PageRequest& request);

}  // namespace brindlemap
