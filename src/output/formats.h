// The output formats --format chooses among, and what the driver needs to know of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "output/writer.h"
#include "text/status.h"

namespace brindlemap {

enum class OutputFormat { kHtml, kJson, kAtom, kSitemap };

// What a format is to the driver. The driver calls, in this order: split (when not null) once,
// keeping its result in request.parts; check (when not null) before it asks about or opens any
// output, so that a refused run writes nothing; then, for k from 1 to request.parts.size(), the
// writer with request.part = k into a page file named extraname(output, k); then the writer with
// request.part = 0 into the output.
struct FormatInfo {
  OutputFormat format;
  const char* name;           // as --format names it
  const char* defaultoutput;  // the output name without -o
  bool needsbaseurl;          // refused without --base-url
  PageWriter writer;          // null for html, whose writer depends on the template
  Status (*check)(const FileList& list, const PageRequest& request);
  std::vector<size_t> (*split)(const FileList& list, const PageRequest& request);  // null: none
  std::string (*extraname)(const char* outputname, int32_t part);
};

// Returns the format named name (any letter case), or null when there is none.
const FormatInfo* formatnamed(const char* name);
// Returns the table row of format.
const FormatInfo& formatinfo(OutputFormat format);
// Returns the known names for a message: "html, json, atom, sitemap".
std::string formatnames();

}  // namespace brindlemap
