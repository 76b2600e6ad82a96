// The main sequence of a run: options, document list, page, and the replacement of the output.
#include "driver/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "driver/options.h"
#include "driver/original.h"
#include "driver/pagefile.h"
#include "driver/settings.h"
#include "driver/treerun.h"
#include "output/formats.h"
#include "output/listing.h"
#include "output/writer.h"
#include "text/messagetext.h"
#include "text/pathtext.h"
#include "text/identity.h"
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
      std::fprintf(stderr, "%s: %s\n", messagetext(path).c_str(), std::strerror(errno));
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
    std::fprintf(stderr, "standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// The path the output is written at (its links followed), for the files a format writes
// beside it; the name itself when it cannot be followed.
std::string outputpath(const Settings& settings) {
  if (settings.tostdout) return formatinfo(settings.format).defaultoutput;
  std::string target;
  if (!PageFile::resolveoutput(settings.outputname.text, target)) return settings.outputname.text;
  return target;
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
      std::fprintf(stderr,
                   "%s: --base-url \"%s\" is not an http: or https: address such as "
                   "https://example.org/docs/\n",
                   argv[0], messagetext(settings.baseurl.text).c_str());
      return 1;
    }
    settings.baseurl = urlescaped(settings.baseurl.text).c_str();
  }
  // The name of standard output is standard output itself, not a file there to be replaced.
  if (std::strcmp(settings.outputname.text, "/dev/stdout") == 0) settings.tostdout = 1;
  // -C: from here on every name is taken in that directory, as if the run had started there.
  if (!settings.directory.empty() && chdir(settings.directory.text) != 0) {
    std::fprintf(stderr, "%s: -C %s: %s\n", argv[0], messagetext(settings.directory.text).c_str(),
                 std::strerror(errno));
    return 1;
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
  if (settings.verbose && settings.format != OutputFormat::kHtml) std::fputc('\n', stderr);
  preparebuiltinpage(settings, list);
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
    return status == 0 && treefailures > 0 ? 1 : status;
  }
  const std::string asked = settings.outputname.text;
  if (confirmoverwrite(settings.outputname, settings) != 0) return 1;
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
    bool fatal = false;
    int status = writepagefile(part, request, further.names[k].c_str(), true, false, argv[0], fatal);
    if (status != 0) return status;
  }
  // Only an HTML page can take the place of a page written by hand.
  const bool keeporig = settings.overwrite && settings.format == OutputFormat::kHtml;
  auto output = [&](const PageRequest& paged, FILE* page) { return writer(listing, paged, page); };
  bool fatal = false;
  const int status = writepagefile(output, request, settings.outputname.text,
                                   settings.overwrite != 0, keeporig, argv[0], fatal);
  // A directory of the tree that could not be listed was reported; the run says so at its end.
  return status == 0 && treefailures > 0 ? 1 : status;
}

}  // namespace

int runmain(int argc, char** argv) {
  openstandardstreams();
  // Memory that runs out anywhere (a text, a list entry, a line of the page) would change what
  // the page says, so it ends the run here. Unwinding has closed the page file by now, which
  // removes its temporary file: the output and its backup are as they were.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", argc > 0 ? argv[0] : kProgramName);
    return 2;
  }
}

}  // namespace brindlemap
