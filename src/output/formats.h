// The output formats --format chooses among: one table row per format, all the driver needs.
#pragma once

#include <cstddef>
#include <string>

#include "output/listing.h"
#include "output/writer.h"
#include "text/status.h"

namespace brindlemap {

enum class OutputFormat { kHtml, kJson, kAtom, kSitemap };

// What a format is to the driver. For each format it writes, the driver calls, in this order:
// plan (when not null) once for the path the output is written at, keeping the result for
// request.further; check (when not null) before it asks about or opens any output, so that a
// refused run writes nothing; then writefurther for each further file k, each into a page file
// at further.names[k]; then writer into the output. The further files belong to the output:
// the consent to replace it covers them.
struct FormatInfo {
  OutputFormat format;
  const char* name;           // as --format names it
  const char* defaultoutput;  // the output name without -o
  bool needsbaseurl;          // refused without --base-url
  PageWriter writer;          // null for html, whose writer depends on the layout and template
  Status (*check)(const Listing& listing, const PageRequest& request);
  FurtherFiles (*plan)(const Listing& listing, const PageRequest& request,
                       const std::string& outputpath);
  Status (*writefurther)(const Listing& listing, const PageRequest& request, size_t index,
                         FILE* page);
};

// Returns the format named name (any letter case), or null when there is none.
const FormatInfo* formatnamed(const char* name);
// Returns the table row of format.
const FormatInfo& formatinfo(OutputFormat format);
// Returns the known names, in table order, joined by separator and the last two by last:
// formatnames(", ", " or ") is "html, json, atom or sitemap", formatnames(" ", " ") the list
// the completions offer.
std::string formatnames(const char* separator = ", ", const char* last = ", ");

}  // namespace brindlemap
