// The plan of a run: the jobs the command line asks for, each a format written to a name from
// one listing, the one question about them, and the one writer that puts them all in place.
#pragma once

#include <string>
#include <vector>

#include "collect/filelist.h"
#include "driver/confirm.h"
#include "driver/settings.h"
#include "driver/formats.h"
#include "output/listing.h"
#include "output/writer.h"
#include "text/status.h"

namespace brindlemap {

// Calling sequence (driver/run.cpp), with the settings as the command line left them:
//   Plan plan;  Status made = makeplan(settings, list, settings.outputname.text, plan);
//   Decision decision = confirmplan(settings, list, plan);     // may make the plan anew
//   Status written = writeplan(plan, decision.consent);        // or writetostdout
// A single run is a plan of one job, --format=a,b a plan of one job per format (the HTML page
// last, since a template reorders the list the other listings were made from). A tree run is a
// plan per directory (driver/treerun.h).
//
// One output of the run.
struct Job {
  const FormatInfo* format = nullptr;
  FormatWriter writer;     // the format's, bound to this output's options
  std::string outputname;  // the file written; empty when the job goes to standard output
  Listing listing;         // made once, for this job's selection
  FurtherFiles further;    // the files written before the output, beside it
  // Skipped entries are kept in the listing to be reported after the question (reportskips).
  bool deferredskips = false;
};

struct Plan {
  std::vector<Job> jobs;  // in the order they are put in place
  bool several = false;   // --format with a list
  // The names the question asks about, in the command line's order, then the further files.
  std::vector<std::string> asked;
  // A page of someone else's kept as .orig is said (-q silences it, unless -v asks for every
  // detail).
  bool tellkept = true;
};

// Makes the plan for the documents of list (in their order already) under settings, the single
// output written at outputname (ignored for several outputs, each under its format's default
// name). Every job's listing, further files and format check are made in turn, so that a refused
// run writes nothing. Returns ok, or the first check's failure (not reported yet).
Status makeplan(const Settings& settings, FileList& list, const std::string& outputname,
                Plan& plan);

// The overwrite question about every file the plan writes (nothing asked with consent given);
// an alternate name of a single output makes the plan anew for it. Then reports the skipped
// entries kept for after the question. Returns the decision; plan is what is to be written.
Decision confirmplan(const Settings& settings, FileList& list, Plan& plan);

// Writes every job: every output is checked and opened first (its name, a link, a directory, the
// lock), then every temporary file is written and made durable, then all are put in place, the
// further files of each before its output. When a check, a write or a sync fails no output is
// replaced. consent as the decision gives (a page of someone else's is then kept as its .orig).
// Returns ok, or the failure (the writer's not reported yet, the page file's already reported).
Status writeplan(Plan& plan, bool consent);

// Writes the one job of a plan to standard output. Returns the run's exit status for it.
int writetostdout(Job& job);

}  // namespace brindlemap
