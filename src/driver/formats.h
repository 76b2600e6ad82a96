// The output formats --format chooses among: one table row per format, its names and the one
// place its writer's options are made from the command line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "driver/outputformat.h"
#include "output/listing.h"
#include "output/writer.h"
#include "text/status.h"

namespace brindlemap {

struct Settings;

// A format's functions for one output, each bound to that output's own options. For each
// output it writes, the driver calls, in this order: plan (when not null) once for the path the
// output is written at, keeping the result as the output's further files; check (when not
// null) before it asks about or opens any output, so that a refused run writes nothing; then
// writefurther for each further file k, each into a page file at its name; then write into the
// output, with the further files in its WriteTarget. The further files belong to the output:
// the consent to replace it covers them.
struct FormatWriter {
  OutputWriter write;
  std::function<FurtherFiles(const Listing& listing, const std::string& outputpath)> plan;
  std::function<Status(const FurtherFiles& further)> check;
  std::function<Status(const Listing& listing, const FurtherFiles& further, size_t index,
                       FILE* page)>
      writefurther;
  // The output is replaced on every run, even when it would hold the same bytes (the classic
  // page and a template's, as they always were); the others are left alone then.
  bool rewrite = false;
  // The modern page: a tree of them is searched through one index.
  bool modern = false;
};

// What a format is: its names, and its writer bound to the options the settings give an output
// of it written at outputname (null: standard output). The settings' texts are borrowed for
// as long as the writer is kept.
struct FormatInfo {
  OutputFormat format;
  const char* name;           // as --format names it
  const char* defaultoutput;  // the output name without -o
  bool needsbaseurl;          // refused without --base-url
  FormatWriter (*writer)(const Settings& settings, const char* outputname);
};

// Returns the format named name (any letter case), or null when there is none.
const FormatInfo* formatnamed(const char* name);
// Returns the table row of format.
const FormatInfo& formatinfo(OutputFormat format);
// Returns the known names, in table order, joined by separator and the last two by last:
// formatnames(", ", " or ") is "html, json, atom or sitemap", formatnames(" ", " ") the list
// the completions offer.
std::string formatnames(const char* separator = ", ", const char* last = ", ");

// Returns format's writer for an output at outputname (null: standard output), as its row makes
// it from settings.
FormatWriter formatwriter(const Settings& settings, OutputFormat format, const char* outputname);

}  // namespace brindlemap
