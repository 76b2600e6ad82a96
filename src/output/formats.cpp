// The output formats --format chooses among.
#include "output/formats.h"

#include <strings.h>

#include "output/sitemapwriter.h"

namespace brindlemap {

namespace {

// Keeps one table row per output format and answers lookups in it by name or by enum value, and
// lists the names for messages. The sitemap row is the one that fills the check, plan and
// writefurther slots.
FurtherFiles sitemapplan(const Listing& listing, const PageRequest& request,
                         const std::string& outputpath) {
  return plansitemap(listing, request, outputpath);
}

const FormatInfo kFormats[] = {
    {OutputFormat::kHtml, "html", "index.html", false, nullptr, nullptr, nullptr, nullptr},
    {OutputFormat::kJson, "json", "index.json", false, writejson, nullptr, nullptr, nullptr},
    {OutputFormat::kAtom, "atom", "feed.atom", true, writeatom, nullptr, nullptr, nullptr},
    {OutputFormat::kSitemap, "sitemap", "sitemap.xml", true, writesitemap, checksitemap,
     sitemapplan, writesitemappart},
};

}  // namespace

const FormatInfo* formatnamed(const char* name) {
  for (const FormatInfo& info : kFormats) {
    // Compares whole names without regard to case: "JSON" finds json, "js" finds nothing.
    if (strcasecmp(name, info.name) == 0) return &info;
  }
  return nullptr;
}

const FormatInfo& formatinfo(OutputFormat format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  // A value without a row gets the first one, so html has to stay at the top of the table.
  return kFormats[0];
}

std::string formatnames(const char* separator, const char* last) {
  std::string names;
  for (const FormatInfo& info : kFormats) {
    if (!names.empty()) names += &info == std::end(kFormats) - 1 ? last : separator;
    names += info.name;
  }
  return names;
}

}  // namespace brindlemap
