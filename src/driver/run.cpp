// The main sequence of a run: options, document list, page, and the replacement of the output.
#include "driver/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "collect/reader.h"
#include "collect/readpool.h"
#include "collect/treewalk.h"
#include "driver/cachefile.h"
#include "driver/clock.h"
#include "driver/confirm.h"
#include "driver/dirrun.h"
#include "driver/linkchain.h"
#include "driver/optionapply.h"
#include "driver/options.h"
#include "driver/plan.h"
#include "driver/original.h"
#include "driver/pagefile.h"
#include "driver/settings.h"
#include "driver/treerun.h"
#include "driver/watchrun.h"
#include "driver/formats.h"
#include "output/href.h"
#include "output/listing.h"
#include "output/searchindex.h"
#include "output/writer.h"
#include "text/messagetext.h"
#include "text/pathtext.h"
#include "text/identity.h"
#include "text/report.h"
#include "text/status.h"
#include "text/urltext.h"

namespace brindlemap {

namespace {

// A standard stream that the caller closed is opened on /dev/null. Otherwise the first file
// the run opens would take its number: the page file could become standard error and receive
// the spinner, or a document standard input and answer the overwrite question.
void openstandardstreams() {
  // Going upwards, the lowest free number is always the one being filled.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
  }
}

// A tree's documents as one list, for a listing of the whole tree: each entry named by its path
// from the start directory, the start's documents first, each directory before those below it.
// Each directory is read as a single directory is, all of them by one pool of threads as a tree
// run's pages are. failures counts the directories that could not be listed (walktree reports
// them) or opened. With a cache (its top the start), the walk recalls what it listed, a
// document whose entry it trusts is not opened, and each directory's entries are kept in it.
Status loadtreelist(const Settings& settings, FileList& list, int& failures, RunCache* cache) {
  const bool caching = cache != nullptr && cache->enabled();
  const WalkRecall recall = caching ? cache->recall() : WalkRecall();
  const struct timespec walktick = caching ? cache->tick() : timespec{};
  const std::vector<TreeDir> dirs =
      walktree(".", settings.depth, settings.patterns, failures, nullptr,
               caching ? &recall : nullptr, readjobs(settings));
  const std::vector<std::string> incache = caching ? cachefolders(dirs) : std::vector<std::string>();
  if (caching) cache->listings(dirs, incache, settings.depth, walktick);
  const ReadCache* lookups = cache != nullptr ? cache->lookups() : nullptr;
  const int startfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TreeHandles handles(startfd, dirs);
  if (startfd >= 0) close(startfd);
  std::vector<size_t> order;
  for (size_t index = 0; index < dirs.size(); ++index) {
    if (!dirs[index].names.empty()) order.push_back(index);
  }
  auto pathof = [&](size_t index) { return index == 0 ? std::string() : treepath(dirs, index); };
  Status status;
  // Appends directory index's documents, read (null: read here through dirfd), to the list;
  // false when a document ends the load.
  auto append = [&](size_t index, int dirfd, DirRead* read) {
    if (dirfd < 0) {
      report(named(treepath(dirs, index)), ": ", std::strerror(errno), "\n");
      ++failures;
      return true;
    }
    const std::string here = pathof(index);
    const std::string prefix = index == 0 ? std::string() : here + "/";
    // The directory's own entries, by their names there, for the cache; then the tree's.
    FileList own;
    size_t opened = 0;
    if (read != nullptr) {
      opened = read->opened;
      status = handover(own, read->entries, read->notes, settings.verbose != 0);
    } else {
      status = readdirectory(settings, dirfd, dirs[index].names, prefix, own, lookups,
                             caching ? incache[index] : std::string(), &opened);
    }
    if (status.ok() && caching) cache->keep(incache[index], own, opened);
    for (FileEntry& entry : own) {
      entry.filename.assign((prefix + entry.filename.text).c_str());
      list.add(std::move(entry));
    }
    return status.ok();
  };
  auto inturn = [&](size_t index) {
    const int dirfd = handles.open(index);
    const bool go = append(index, dirfd, nullptr);
    if (dirfd >= 0) close(dirfd);
    return go;
  };
  const int jobs = readjobs(settings);
  if (jobs <= 1 || treelookahead(jobs) == 0) {
    for (size_t index : order) {
      if (!inturn(index)) break;
    }
    return status;
  }
  ReadOptions options;
  options.jobs = jobs;
  options.cache = lookups;
  options.bodies = showsbodies(settings);
  readtree(
      order.size(), options,
      [&](size_t k, TreeDirRead& dir) {
        dir.dirfd = handles.open(order[k]);
        if (dir.dirfd < 0) return false;  // reported in its turn
        dir.names = &dirs[order[k]].names;
        if (caching) dir.cachedir = incache[order[k]];
        dir.prefix = order[k] == 0 ? std::string() : pathof(order[k]) + "/";
        return true;
      },
      [&](size_t k, DirRead* read) {
        return read != nullptr ? append(order[k], read->dirfd, read) : inturn(order[k]);
      });
  return status;
}

// The documents of the run, kept until the process ends. Releasing a hundred thousand entries
// one at a time, most of them allocated on the reading threads, would cost more than anything
// after the page is in place, while the system takes the whole heap back at once. The static
// pointer keeps them reachable, so a leak checker still sees every other block.
// Whether the output at name goes into a file of the directory (none there yet, or a regular
// one): only such a run keeps a read cache; a run into a FIFO or device writes nothing else.
bool intofile(const char* name) {
  struct stat st;
  return stat(name, &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

FileList& runlist() {
  static FileList* list = nullptr;
  delete list;  // a previous run's, when the process runs more than one
  list = new FileList;
  return *list;
}

// Reads the command line into settings: the options, the time of generation, the base address
// made safe to link with, standard output by its name, and -C's directory entered. Returns kGoOn
// when the run goes on, or how it ends (its message written). The settings do not change after
// it.
Parsed readcommand(int argc, char** argv, Settings& settings) {
  const Parsed parsed = readoptions(argc, argv, settings);
  if (parsed != Parsed::kGoOn) return parsed;
  settings.generated = generationtime();
  // A base address is linked to from every output: only a web address is one, and every byte
  // that could end an attribute or change the address's meaning is percent-encoded once here.
  if (!settings.baseurl.empty()) {
    if (!ishttpurl(settings.baseurl.text)) {
      return refuse(reportname().c_str(), "--base-url \"" + messagetext(settings.baseurl.text) +
                                 "\" is not an http: or https: address such as "
                                 "https://example.org/docs/");
    }
    settings.baseurl = urlescaped(settings.baseurl.text).c_str();
  }
  // The name of standard output is standard output itself, not a file there to be replaced.
  if (std::strcmp(settings.outputname.text, "/dev/stdout") == 0) settings.tostdout = 1;
  // -C: from here on every name is taken in that directory, as if the run had started there.
  if (!settings.directory.empty() && chdir(settings.directory.text) != 0) {
    reportprogram("-C ", named(settings.directory.text), ": ", std::strerror(errno), "\n");
    return Parsed::kRefused;
  }
  setmessagebase(settings.directory.text);

  // What the run itself writes beside its documents is never counted or listed as one: its
  // pages (in the listed directory), their backups and originals, a tree's search index.
  if (std::strchr(settings.outputname.text, '/') == nullptr && !settings.tostdout) {
    settings.patterns.own.push_back(settings.outputname.text);
  }
  if (settings.ignoreold) settings.patterns.own.push_back(settings.ignorename.text);
  settings.patterns.own.push_back(kSearchIndexName);
  settings.patterns.own.push_back(kSearchPieceDir);
  return Parsed::kGoOn;
}

// One run of the settings: a tree's pages (pass: which folders, and what was done), or the plan
// of a single directory's outputs (pass unused). Returns the exit status.
int runpass(Settings& settings, const char* progname, const TreePass* pass) {
  // A tree gets a page in every directory, but one listing for the whole of it.
  if (settings.recursive && settings.format == OutputFormat::kHtml) {
    return runtree(settings, progname, pass);
  }

  FileList& list = runlist();
  int treefailures = 0;
  std::unique_ptr<RunCache> cache;
  if (settings.recursive) {
    // A listing written into a file keeps what it read, as a single directory's does.
    if (!settings.tostdout && intofile(settings.outputname.text)) {
      cache = std::make_unique<RunCache>(settings, AT_FDCWD);
    }
    Status loaded = loadtreelist(settings, list, treefailures, cache.get());
    if (!loaded.ok()) return finish(loaded);
  } else if (settings.tostdout || !intofile(settings.outputname.text)) {
    Status loaded = list.load(".", settings.verbose != 0, settings.patterns, readjobs(settings),
                              nullptr, nullptr, showsbodies(settings));
    if (!loaded.ok()) return finish(loaded);
  } else {
    // A run that writes its outputs into files keeps what it read for the next one, once they
    // are in place.
    cache = std::make_unique<RunCache>(settings, AT_FDCWD);
    size_t opened = 0;
    Status loaded = list.load(".", settings.verbose != 0, settings.patterns, readjobs(settings),
                              cache->lookups(), &opened, showsbodies(settings));
    if (!loaded.ok()) return finish(loaded);
    cache->keep("", list, opened);
  }
  // The listings draw no progress of their own, so the loader's dots end their line here.
  const bool several = settings.formats.size() > 1;
  if (settings.verbose && (several || settings.format != OutputFormat::kHtml)) endline();
  preparebuiltinpage(settings, list);

  Plan plan;
  Status planned = makeplan(settings, list, settings.outputname.text, plan);
  if (!planned.ok()) return finish(planned);
  // A directory of the tree that could not be listed was reported; the run says so at its end.
  const int listed = treefailures > 0 ? exitstatus(Failure::kListing) : 0;
  if (settings.tostdout) {
    const int status = writetostdout(plan.jobs.front());
    return status == 0 ? listed : status;
  }
  const Decision decision = confirmplan(settings, list, plan);
  if (!decision.go) return exitstatus(Failure::kRequest);
  Status written = writeplan(plan, decision.consent);
  if (!written.ok()) return finish(written);
  if (cache != nullptr && cache->write() != 0) return exitstatus(Failure::kOutput);
  return listed;
}

int run(int argc, char** argv) {
  Settings settings;
  const Parsed read = readcommand(argc, argv, settings);
  if (read != Parsed::kGoOn) return exitstatus(read);
  if (settings.watch) return runwatch(settings, argv[0], runpass);
  return runpass(settings, argv[0], nullptr);
}

}  // namespace

int runmain(int argc, char** argv) {
  openstandardstreams();
  // Memory that runs out anywhere (a text, a list entry, a line of the page) would change what
  // the page says, so it ends the run here. Unwinding has closed the page file by now, which
  // removes its temporary file: the output and its backup are as they were.
  try {
    if (argc > 0) setreportname(argv[0]);
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    reportprogramfixed("out of memory\n");
    return exitstatus(Failure::kMemory);
  }
}

}  // namespace brindlemap
