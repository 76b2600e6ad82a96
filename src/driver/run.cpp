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
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "collect/treewalk.h"
#include "driver/clock.h"
#include "driver/confirm.h"
#include "driver/dirrun.h"
#include "driver/linkchain.h"
#include "driver/optionapply.h"
#include "driver/options.h"
#include "driver/original.h"
#include "driver/pagefile.h"
#include "driver/settings.h"
#include "driver/treerun.h"
#include "output/formats.h"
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

// Where the single page's links start from: its own directory, as seen from the documents'.
LinkBase linkbase(const Settings& settings) {
  LinkBase base;
  base.baseurl = settings.baseurl.text;
  if (settings.tostdout || !base.baseurl.empty()) return base;
  const std::string page = pagedirectory(settings.outputname.text);
  const std::string documents = pagedirectory("./x");
  if (page != documents) base.todocuments = relativepath(page, documents);
  return base;
}

// A tree's documents as one list, for a listing of the whole tree: each entry named by its path
// from the start directory, the start's documents first, each directory before those below it.
// Each directory is read as a single directory is. failures counts the directories that could
// not be listed (walktree reports them) or opened.
Status loadtreelist(const Settings& settings, FileList& list, int& failures) {
  const std::vector<TreeDir> dirs = walktree(".", settings.depth, settings.patterns, failures);
  const int startfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TreeHandles handles(startfd, dirs);
  if (startfd >= 0) close(startfd);
  for (size_t index = 0; index < dirs.size(); ++index) {
    const TreeDir& dir = dirs[index];
    if (dir.names.empty()) continue;
    const std::string path = treepath(dirs, index);
    const std::string prefix = index == 0 ? "" : path + "/";
    const int dirfd = handles.open(index);
    if (dirfd < 0) {
      report(named(path), ": ", std::strerror(errno), "\n");
      ++failures;
      continue;
    }
    const size_t before = list.size();
    Status status = readdirectory(settings, dirfd, dir.names, prefix, list);
    close(dirfd);
    for (auto entry = list.begin() + static_cast<std::ptrdiff_t>(before); entry != list.end();
         ++entry) {
      entry->filename.assign((prefix + entry->filename.text).c_str());
    }
    if (!status.ok()) return status;
  }
  return Status{};
}

// The documents of the run, kept until the process ends. Releasing a hundred thousand entries
// one at a time, most of them allocated on the reading threads, would cost more than anything
// after the page is in place, while the system takes the whole heap back at once. The static
// pointer keeps them reachable, so a leak checker still sees every other block.
FileList& runlist() {
  static FileList* list = nullptr;
  delete list;  // a previous run's, when the process runs more than one
  list = new FileList;
  return *list;
}

// Standard output shows the page line by line on a terminal; anywhere else (a pipe, a file) it
// goes out in large blocks.
int writetostdout(PageWriter writer, const Listing& listing, PageRequest request) {
  request.progress.flushlines = isatty(STDOUT_FILENO) == 1;
  static char block[PageFile::kBlockSize];
  if (!request.progress.flushlines) setvbuf(stdout, block, _IOFBF, sizeof block);
  Status status = writer(listing, request, stdout);
  if (!status.ok()) return finish(status);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    report("standard output: ", std::strerror(errno), "\n");
    return exitstatus(Failure::kOutput);
  }
  return 0;
}

// The path the output is written at (its links followed), for the files a format writes
// beside it; the name itself when it cannot be followed.
std::string outputpath(const Settings& settings) {
  if (settings.tostdout) return formatinfo(settings.format).defaultoutput;
  std::string target;
  if (!resolveoutput(settings.outputname.text, target)) return settings.outputname.text;
  return target;
}

// Several outputs from one reading (--format with a list): every output's listing, plan and
// check first, so that a refused run writes nothing; one question about all of them; then each
// through its own page file under its format's default name. The HTML page goes last, since a
// template reorders the list the other listings were made from.
int writeoutputs(const Settings& settings, FileList& list) {
  struct Output {
    Settings settings;  // the run's, with this output's format and name
    const FormatInfo* format;
    PageWriter writer;
    Listing listing;
    FurtherFiles further;
  };
  std::vector<OutputFormat> formats = settings.formats;
  std::stable_partition(formats.begin(), formats.end(),
                        [](OutputFormat f) { return f != OutputFormat::kHtml; });
  const bool writesfeed =
      std::find(formats.begin(), formats.end(), OutputFormat::kAtom) != formats.end();
  // The modern page links the feed of the same run, by the address the feed gives itself.
  const std::string feedhref =
      writesfeed ? outputaddress(formatinfo(OutputFormat::kAtom).defaultoutput,
                                 settings.baseurl.text)
                 : std::string();
  // Each skipped document is reported once: by the page when there is one (as a single page
  // run reports it), else by the first output.
  const OutputFormat reporting = formats.back();
  const char* directory = settings.directory.empty() ? "." : settings.directory.text;
  std::vector<Output> outputs;
  outputs.reserve(formats.size());
  std::vector<std::string> names;
  std::vector<bool> keeps;
  for (OutputFormat f : formats) {
    Output& out = outputs.emplace_back();
    out.settings = settings;
    out.settings.format = f;
    out.settings.formats.clear();
    out.format = &formatinfo(f);
    out.settings.outputname = out.format->defaultoutput;
    out.writer = out.format->writer != nullptr ? out.format->writer : pagewriter(out.settings);
    Selection selection =
        listselection(out.settings, out.settings.outputname.text, linkbase(out.settings));
    if (f != reporting) selection.verbose = false;
    out.listing = makelisting(list, selection);
    out.listing.directory = directory;
    PageRequest request = pagerequest(out.settings);
    if (out.format->plan != nullptr) {
      out.further = out.format->plan(out.listing, request, outputpath(out.settings));
    }
    request.further = &out.further;
    if (out.format->check != nullptr) {
      Status checked = out.format->check(out.listing, request);
      if (!checked.ok()) return finish(checked);
    }
  }
  // The question names the outputs in the order the command line gives them, then the files
  // they come with; any of them may be a file kept by hand.
  for (OutputFormat f : settings.formats) {
    names.push_back(formatinfo(f).defaultoutput);
    keeps.push_back(true);
  }
  for (const Output& out : outputs) {
    for (const std::string& name : out.further.names) {
      names.push_back(name);
      keeps.push_back(true);
    }
  }
  Settings asked = settings;
  if (confirmoutputs(asked, names, keeps) != 0) return exitstatus(Failure::kRequest);
  for (Output& out : outputs) {
    out.settings.overwrite = asked.overwrite;
    PageRequest request = pagerequest(out.settings);
    request.further = &out.further;
    if (out.format->format == OutputFormat::kHtml) request.look.feedhref = feedhref.c_str();
    // A format's further files go first: the output never names a file not yet in place.
    for (size_t k = 0; k < out.further.names.size(); ++k) {
      auto part = [&](const PageRequest& paged, FILE* page) {
        return out.format->writefurther(out.listing, paged, k, page);
      };
      Status written = writepagefile(part, request, out.further.names[k].c_str(),
                                     asked.overwrite != 0, asked.overwrite != 0);
      if (!written.ok()) return finish(written);
    }
    // Every format marks what it writes as its own, so any output may be a file kept by hand.
    const bool keeporig = asked.overwrite != 0;
    auto whole = [&](const PageRequest& paged, FILE* page) {
      return out.writer(out.listing, paged, page);
    };
    Status written = writepagefile(whole, request, out.settings.outputname.text,
                                   asked.overwrite != 0, keeporig);
    if (!written.ok()) return finish(written);
  }
  return 0;
}

int run(int argc, char** argv) {
  Settings settings;
  int parsed = readoptions(argc, argv, settings);
  if (parsed != -1) return parsed;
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
    return exitstatus(Failure::kRequest);
  }
  setmessagebase(settings.directory.text);

  // A tree's counts of documents leave out what the run itself writes in its directories.
  if (settings.recursive) {
    settings.patterns.own.push_back(settings.outputname.text);
    if (settings.ignoreold) settings.patterns.own.push_back(settings.ignorename.text);
    settings.patterns.own.push_back(kSearchIndexName);
  }

  // A tree gets a page in every directory, but one listing for the whole of it.
  if (settings.recursive && settings.format == OutputFormat::kHtml) {
    return runtree(settings, argv[0]);
  }

  FileList& list = runlist();
  int treefailures = 0;
  if (settings.recursive) {
    Status loaded = loadtreelist(settings, list, treefailures);
    if (!loaded.ok()) return finish(loaded);
  } else {
    Status loaded = list.load(".", settings.verbose != 0, settings.patterns, readjobs(settings));
    if (!loaded.ok()) return finish(loaded);
  }
  // The listings draw no progress of their own, so the loader's dots end their line here.
  const bool several = settings.formats.size() > 1;
  if (settings.verbose && (several || settings.format != OutputFormat::kHtml)) endline();
  preparebuiltinpage(settings, list);
  if (several) return writeoutputs(settings, list);
  const FormatInfo& format = formatinfo(settings.format);
  const PageWriter writer = format.writer != nullptr ? format.writer : pagewriter(settings);
  const char* directory = settings.directory.empty() ? "." : settings.directory.text;
  // The listing and the plan of further files before the question, for the format's check;
  // quiet, unless it is the one the outputs are written from.
  Selection selection =
      listselection(settings, settings.tostdout ? nullptr : settings.outputname.text,
                    linkbase(settings));
  const bool reportnow = selection.verbose && !selection.reportwithitems;
  if (!settings.tostdout && reportnow) selection.verbose = false;
  Listing listing = makelisting(list, selection);
  listing.directory = directory;
  PageRequest request = pagerequest(settings);
  FurtherFiles further;
  if (format.plan != nullptr) further = format.plan(listing, request, outputpath(settings));
  request.further = &further;
  if (format.check != nullptr) {
    Status checked = format.check(listing, request);
    if (!checked.ok()) return finish(checked);
  }

  if (settings.tostdout) {
    const int status = writetostdout(writer, listing, request);
    return status == 0 && treefailures > 0 ? exitstatus(Failure::kListing) : status;
  }
  const std::string asked = settings.outputname.text;
  // The question covers the files the page comes with, those for an alternate name too.
  auto furthernames = [&](const char* name) {
    if (format.plan == nullptr) return std::vector<std::string>{};
    if (asked == name) return further.names;
    Settings named = settings;
    named.outputname = SString(name);
    Selection quiet = listselection(named, name, linkbase(named));
    quiet.verbose = false;
    Listing planned = makelisting(list, quiet);
    planned.directory = directory;
    return format.plan(planned, pagerequest(named), outputpath(named)).names;
  };
  if (confirmoverwrite(settings.outputname, settings, furthernames) != 0) {
    return exitstatus(Failure::kRequest);
  }
  // The question leaves the settings' texts new, so the request is made again in any case.
  // Another name from it is another output to leave out and to write beside: the listing and
  // the plan are made again, so that both hold the same documents.
  request = pagerequest(settings);
  request.further = &further;
  if (asked != settings.outputname.text || reportnow) {
    listing = makelisting(list, listselection(settings, settings.outputname.text,
                                              linkbase(settings)));
    listing.directory = directory;
    if (format.plan != nullptr) further = format.plan(listing, request, outputpath(settings));
  }
  // A format's further files (a sitemap's numbered files) go first, each through its own page
  // file, so that the output never names a file that is not yet in place. They belong to the
  // output, so the consent given for it covers them.
  for (size_t k = 0; k < further.names.size(); ++k) {
    auto part = [&](const PageRequest& paged, FILE* page) {
      return format.writefurther(listing, paged, k, page);
    };
    Status written = writepagefile(part, request, further.names[k].c_str(),
                                   settings.overwrite != 0, settings.overwrite != 0);
    if (!written.ok()) return finish(written);
  }
  // Every format marks what it writes as its own, so any output may be a file kept by hand.
  const bool keeporig = settings.overwrite != 0;
  auto output = [&](const PageRequest& paged, FILE* page) { return writer(listing, paged, page); };
  Status written = writepagefile(output, request, settings.outputname.text,
                                 settings.overwrite != 0, keeporig);
  if (!written.ok()) return finish(written);
  // A directory of the tree that could not be listed was reported; the run says so at its end.
  return treefailures > 0 ? exitstatus(Failure::kListing) : 0;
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
