// The plan of a run: jobs made from the settings, one question, one two-phase write.
#include "driver/plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <new>
#include <utility>

#include "collect/metascan.h"
#include "driver/dirrun.h"
#include "driver/linkchain.h"
#include "driver/original.h"
#include "driver/pagefile.h"
#include "driver/unchanged.h"
#include "driver/tempnames.h"
#include "output/href.h"
#include "text/fanout.h"
#include "text/messagetext.h"
#include "text/pathtext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// The real path of the directory that holds name (lexically, when it does not exist).
std::string pagedirectory(const char* name) {
  std::string dir = name;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  char* real = realpath(dir.c_str(), nullptr);
  if (real != nullptr) {
    dir = real;
    std::free(real);
    return dir;
  }
  if (dir[0] == '/') return normalizepath(dir);
  char* here = getcwd(nullptr, 0);
  std::string absolute = here != nullptr ? std::string(here) + "/" + dir : dir;
  std::free(here);
  return normalizepath(absolute);
}

// Where an output's links start from: its own directory, as seen from the documents' (name
// null: standard output).
LinkBase linkbase(const Settings& settings, const char* name) {
  LinkBase base;
  base.baseurl = settings.baseurl.text;
  if (name == nullptr || !base.baseurl.empty()) return base;
  const std::string page = pagedirectory(name);
  const std::string documents = pagedirectory("./x");
  if (page != documents) base.todocuments = relativepath(page, documents);
  return base;
}

// The path the output is written at (its links followed), for the files a format writes
// beside it; the name itself when it cannot be followed.
std::string outputpath(const FormatInfo& format, const char* name) {
  if (name == nullptr) return format.defaultoutput;
  std::string target;
  if (!resolveoutput(name, target)) return name;
  return target;
}

// One job: format written at name (null: standard output), its listing reported as verbose
// says; check: the format's check runs.
Status makejob(const Settings& settings, FileList& list, const FormatInfo& format,
               const char* name, bool verbose, bool check, Job& job) {
  job.format = &format;
  job.writer = format.writer(settings, name);
  job.outputname = name != nullptr ? name : "";
  Selection selection = listselection(settings, format.format, name, linkbase(settings, name));
  selection.verbose = selection.verbose && verbose;
  // What a listing reports at once waits for the question, when one may be asked.
  if (selection.verbose && !selection.reportwithitems && name != nullptr) {
    selection.reportwithitems = true;
    job.deferredskips = true;
  }
  job.listing = makelisting(list, selection);
  job.listing.directory = settings.directory.empty() ? "." : settings.directory.text;
  if (job.writer.plan) job.further = job.writer.plan(job.listing, outputpath(format, name));
  if (check && job.writer.check) return job.writer.check(job.further);
  return Status{};
}

// The job of a single run at name; quiet and unchecked: for the question about another name.
Status makesingle(const Settings& settings, FileList& list, const char* name, bool quiet,
                  Plan& plan) {
  plan.jobs.clear();
  plan.asked.clear();
  Job& job = plan.jobs.emplace_back();
  Status made = makejob(settings, list, formatinfo(settings.format),
                        settings.tostdout ? nullptr : name, !quiet, !quiet, job);
  if (!settings.tostdout) plan.asked.push_back(name);
  return made;
}

// Reports the skipped entries a job kept for after the question, as the listing would have.
void reportskips(Job& job) {
  if (!job.deferredskips) return;
  Progress progress;
  ListProgress(job.listing, progress).before(static_cast<size_t>(-1));
  job.listing.skipped.clear();
  job.listing.selection.reportwithitems = false;
  job.deferredskips = false;
}

// One file of the plan: a job's further file k, or (k == kOutput) its output.
constexpr size_t kOutput = static_cast<size_t>(-1);
struct Piece {
  Job* job;
  size_t k;
  std::unique_ptr<PageFile> page;
  std::string bytes;  // made in memory first, for a file left alone when they would not change
  bool made = false;
  const char* name() const {
    return k == kOutput ? job->outputname.c_str() : job->further.names[k].c_str();
  }
};

// Writes piece to page, its lines flushed as they are written when flushlines says.
Status writepiece(const Piece& piece, bool flushlines, FILE* page) {
  const Job& job = *piece.job;
  if (piece.k != kOutput) return job.writer.writefurther(job.listing, job.further, piece.k, page);
  WriteTarget target;
  target.flushlines = flushlines;
  target.further = &job.further;
  return job.writer.write(job.listing, target, page);
}

// Runs work(i) for every i below count: on a thread each when together, else in turn on this
// one. Memory that runs out on any thread throws std::bad_alloc here once all have ended.
void everyone(size_t count, bool together, const std::function<void(size_t)>& work) {
  if (!together || count < 2) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<bool> starved{false};
  foreachindex(count, static_cast<int>(count), [&](size_t i) {
    try {
      work(i);
    } catch (const std::bad_alloc&) {
      starved = true;
    }
  });
  if (starved) throw std::bad_alloc();
}

}  // namespace

Status makeplan(const Settings& settings, FileList& list, const std::string& outputname,
                Plan& plan) {
  plan = Plan{};
  plan.tellkept = tellkept(settings);
  if (settings.formats.size() <= 1) {
    return makesingle(settings, list, outputname.c_str(), false, plan);
  }
  plan.several = true;
  std::vector<OutputFormat> formats = settings.formats;
  std::stable_partition(formats.begin(), formats.end(),
                        [](OutputFormat f) { return f != OutputFormat::kHtml; });
  // Each skipped document is reported once: by the page when there is one (as a single page
  // run reports it), else by the first output; at once, before the question.
  const OutputFormat reporting = formats.back();
  // Without -v nothing is reported while a listing is made: each job is made on a thread of
  // its own (a listing of a hundred thousand documents is a good part of a run's time).
  plan.jobs.resize(formats.size());
  std::vector<Status> made(formats.size());
  everyone(formats.size(), settings.verbose == 0, [&](size_t i) {
    const FormatInfo& format = formatinfo(formats[i]);
    made[i] = makejob(settings, list, format, format.defaultoutput, formats[i] == reporting, true,
                      plan.jobs[i]);
  });
  for (size_t i = 0; i < formats.size(); ++i) {
    reportskips(plan.jobs[i]);
    if (!made[i].ok()) return made[i];
  }
  // The question names the outputs in the order the command line gives them, then the files
  // they come with; any of them may be a file kept by hand.
  for (OutputFormat f : settings.formats) plan.asked.push_back(formatinfo(f).defaultoutput);
  for (const Job& job : plan.jobs) {
    for (const std::string& name : job.further.names) plan.asked.push_back(name);
  }
  return Status{};
}

Decision confirmplan(const Settings& settings, FileList& list, Plan& plan) {
  if (plan.several) {
    const Decision decision =
        confirmoutputs(settings, plan.asked, std::vector<bool>(plan.asked.size(), true));
    return decision;
  }
  Job& job = plan.jobs.front();
  const std::string planned = job.outputname;
  // The question covers the files the page comes with, those for an alternate name too.
  auto furthernames = [&](const char* name) {
    if (!job.writer.plan) return std::vector<std::string>{};
    if (planned == name) return job.further.names;
    Plan other;
    makesingle(settings, list, name, true, other);
    return other.jobs.front().further.names;
  };
  const Decision decision = confirmoverwrite(settings, planned, furthernames);
  if (!decision.go) return decision;
  // Another name is another output to leave out and to write beside: the listing and the
  // further files are made for it.
  if (decision.outputname != planned) {
    makesingle(settings, list, decision.outputname.c_str(), false, plan);
  }
  reportskips(plan.jobs.front());
  return decision;
}

Status writeplan(Plan& plan, bool consent) {
  std::vector<Piece> pieces;
  for (Job& job : plan.jobs) {
    // A format's further files go first: the output never names a file not yet in place.
    for (size_t k = 0; k < job.further.names.size(); ++k) pieces.push_back({&job, k, nullptr, std::string(), false});
    pieces.push_back({&job, kOutput, nullptr, std::string(), false});
  }
  // Every listing and the modern page are made in memory first: a file of ours that already
  // holds exactly their bytes is left as it is (no write, no rename, no backup), so its backup
  // keeps the last one that differed. The classic page is replaced on every run, as it always
  // was.
  // Made on a thread each when none of them reports progress, so that the listings of a run
  // with several cost about the largest of them.
  std::vector<Status> madeup(pieces.size());
  bool quiet = true;
  for (const Piece& piece : pieces) quiet = quiet && !piece.job->listing.selection.verbose;
  everyone(pieces.size(), quiet, [&](size_t i) {
    Piece& piece = pieces[i];
    if (piece.job->writer.rewrite) return;
    FILE* memory = openstringstream(piece.bytes);
    if (memory == nullptr) return;
    madeup[i] = writepiece(piece, false, memory);
    const bool whole = std::fflush(memory) == 0 && !std::ferror(memory);
    std::fclose(memory);
    piece.made = whole && madeup[i].ok();
  });
  std::vector<Piece> changed;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& piece = pieces[i];
    if (!madeup[i].ok()) return madeup[i];
    if (piece.made && sameasfile(AT_FDCWD, piece.name(), piece.bytes)) continue;
    changed.push_back(std::move(piece));
  }
  pieces = std::move(changed);
  // Every check of every file before anything is written. Each holds a temporary file of its
  // own until all are in place: the one put in place last the usual name.
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& piece = pieces[i];
    piece.page = std::make_unique<PageFile>();
    Status opened = piece.page->open(piece.name(), templeaf(pieces.size() - 1 - i));
    if (!opened.ok()) return opened;
  }
  // Every temporary file written, and a page of someone else's at its name kept as .orig.
  // A failure leaves every output as it was: the page files not committed remove their files.
  for (Piece& piece : pieces) {
    PageFile& page = *piece.page;
    Status written;
    if (piece.made) {
      std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), page.stream());
    } else {
      written = writepiece(piece, page.interactive(), page.stream());
    }
    if (!written.ok()) return written;
    Status finished = page.finish();
    if (!finished.ok()) return finished;
    if (consent) {
      MetaScanner scanner;
      bool worthkeeping = false;
      Status kept = keeporiginal(page.dirfd(), page.name(), page.shown(), scanner, plan.tellkept,
                                 worthkeeping);
      // Where .orig could not be made the page is whole and worth keeping: it stays at the
      // temporary name, as when the rename fails. Where .orig is taken, the run was refused.
      if (worthkeeping) page.leave();
      if (!kept.ok()) return kept;
    }
  }
  // Every temporary file made durable, together; one that is not keeps every output as it was.
  std::vector<Status> synced(pieces.size());
  foreachindex(pieces.size(), static_cast<int>(pieces.size()),
               [&](size_t i) { synced[i] = pieces[i].page->syncdata(); });
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (synced[i].ok()) continue;
    reportline(synced[i].message);
    return Status::failure(Failure::kOutput, "");
  }
  // Then each put in place, in order, and each directory made durable once.
  std::vector<int> directories;
  std::vector<std::vector<std::string>> shown;  // the files placed in each directory
  std::map<std::pair<dev_t, ino_t>, size_t> seen;
  for (Piece& piece : pieces) {
    Status placed = piece.page->place(consent);
    if (!placed.ok()) return placed;
    struct stat st;
    const int dir = piece.page->dirfd();
    if (piece.page->direct() || dir < 0 || fstat(dir, &st) != 0) continue;
    const auto [at, added] = seen.insert({{st.st_dev, st.st_ino}, directories.size()});
    if (added) {
      directories.push_back(dir);
      shown.emplace_back();
    }
    shown[at->second].push_back(piece.page->shown());
  }
  Status durable;
  for (size_t i = 0; i < directories.size(); ++i) {
    Status synced = syncplaced(directories[i], shown[i]);
    if (durable.ok()) durable = synced;
  }
  return durable;
}

int writetostdout(Job& job) {
  // Standard output shows the page line by line on a terminal; anywhere else (a pipe, a file)
  // it goes out in large blocks.
  WriteTarget target;
  target.further = &job.further;
  target.flushlines = isatty(STDOUT_FILENO) == 1;
  static char block[PageFile::kBlockSize];
  if (!target.flushlines) setvbuf(stdout, block, _IOFBF, sizeof block);
  Status status = job.writer.write(job.listing, target, stdout);
  if (!status.ok()) return finish(status);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    report("standard output: ", std::strerror(errno), "\n");
    return exitstatus(Failure::kOutput);
  }
  return 0;
}

}  // namespace brindlemap
