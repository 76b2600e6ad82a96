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
#include "collect/loader.h"
#include "collect/metascan.h"
#include "collect/treewalk.h"
#include "driver/clock.h"
#include "driver/confirm.h"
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
// failures counts the directories that could not be listed (walktree reports them).
Status loadtreelist(const Settings& settings, FileList& list, int& failures) {
  const std::vector<TreeDir> dirs = walktree(".", settings.depth, settings.patterns, failures);
  std::vector<std::string> names;
  for (const TreeDir& dir : dirs) {
    for (const std::string& name : dir.names) {
      names.push_back(dir.path == "." ? name : dir.path + "/" + name);
    }
  }
  list.addnames(names);
  MetaScanner scanner;
  for (FileEntry& entry : list) {
    Status status = readentry(entry, ".", scanner);
    if (!status.ok()) return status;
    if (settings.verbose) std::fputc('.', stderr);
  }
  return Status{};
}

}  // namespace

PageWriter pagewriter(const Settings& settings) {
  return settings.usetemplate ? writetemplate : settings.modern ? writemodernpage : writepage;
}

int finish(const Status& status) {
  std::fputs(status.message.c_str(), stderr);
  std::fflush(stderr);
  return status.exitcode;
}

namespace {

// A template shapes an HTML page only; the other formats have none.
bool templated(const Settings& settings) {
  return settings.usetemplate && settings.format == OutputFormat::kHtml;
}

}  // namespace

void preparebuiltinpage(const Settings& settings, FileList& list) {
  if (templated(settings) || !settings.sortpage) return;
  list.sortentries(settings.sortkey, settings.sortdir, settings.natural != 0);
}

void identifyoutput(const char* name, Selection& selection) {
  struct stat output;
  selection.outputknown = stat(name, &output) == 0;
  selection.outputdevice = selection.outputknown ? static_cast<uint64_t>(output.st_dev) : 0;
  selection.outputinode = selection.outputknown ? static_cast<uint64_t>(output.st_ino) : 0;
}

Selection listselection(const Settings& settings, const char* outputname, const LinkBase& links) {
  Selection selection;
  selection.filter = templated(settings) ? Filter{} : settings.filter;
  selection.ignoreold = settings.ignoreold != 0;
  selection.ignorename = settings.ignorename.text;
  selection.outputname = outputname != nullptr ? outputname : "";
  if (outputname != nullptr) identifyoutput(outputname, selection);
  selection.links = links;
  selection.verbose = settings.verbose != 0;
  // The classic list and a template's lists report a skipped entry between the items' dots.
  selection.reportwithitems = settings.format == OutputFormat::kHtml && !settings.modern;
  selection.plaintext = settings.format != OutputFormat::kHtml;
  return selection;
}

PageRequest pagerequest(const Settings& settings) {
  PageRequest request;
  request.look.pagetitle = settings.pagetitle.text;
  request.look.usestyle = settings.usestyle != 0;
  request.look.styleurl = settings.styleurl.text;
  request.look.charset = settings.charset.text;
  request.look.lang = settings.lang.text;
  request.style = liststyle(settings.liststyle, settings.customstyle);
  request.customstyle = settings.customstyle;
  request.links.usemeta = settings.usemeta != 0;
  request.links.escapetext = settings.escapetext != 0;
  request.itemstyle = settings.useitemstyle ? settings.itemmarkup.text : nullptr;
  request.templatename = settings.templatename.text;
  request.credits.showdate = settings.showdate != 0;
  request.credits.showurl = settings.showurl != 0;
  request.credits.generated = settings.generated;
  request.order.key = settings.sortkey;
  request.order.direction = settings.sortdir;
  request.order.sorted = settings.sortpage != 0;
  request.progress.verbose = settings.verbose != 0;
  request.progress.quiet = settings.quiet != 0;
  request.progress.terminal = isatty(STDERR_FILENO) == 1;
  request.feed.baseurl = settings.baseurl.text;
  request.feed.author = settings.author.text;
  request.feed.limit = settings.limit;
  request.feed.pagename = settings.tostdout ? formatinfo(settings.format).defaultoutput
                                            : settings.outputname.text;
  request.tostdout = settings.tostdout != 0;
  return request;
}

namespace {

// Writes one output file at name through a page file with write(stream), keeping a page of
// someone else's there as its .orig copy when asked. Returns 0 once it is in place, or the
// exit status.
template <typename Write>
int writepagefile(Write write, PageRequest request, const char* name, bool consent,
                  bool keeporig, const char* progname) {
  PageFile page;
  if (page.open(name, progname) != 0) return 1;
  request.progress.flushlines = page.interactive();
  Status written = write(request, page.stream());
  // The page file removes its temporary file when it is left uncommitted.
  if (!written.ok()) return finish(written);
  if (keeporig) {
    std::string target;
    MetaScanner scanner;
    if (PageFile::resolveoutput(name, target) && keeporiginal(target, scanner) != 0) return 1;
  }
  return page.commit(consent);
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

  FileList list;
  int treefailures = 0;
  if (settings.recursive) {
    Status loaded = loadtreelist(settings, list, treefailures);
    if (!loaded.ok()) return finish(loaded);
  } else {
    int jobs = settings.jobs > 0 ? settings.jobs : defaultjobs();
    Status loaded = loadlist(list, ".", settings.verbose != 0, jobs, settings.patterns);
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
  Selection selection = listselection(settings, settings.tostdout ? nullptr : settings.outputname.text,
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
  // Another name from the question is another output to leave out and to write beside: the
  // listing and the plan are made again, so that both hold the same documents.
  // The question leaves the settings' texts new, so the request is made again in any case.
  request = pagerequest(settings);
  request.further = &further;
  if (asked != settings.outputname.text || reportnow) {
    listing = makelisting(list, listselection(settings, settings.outputname.text, linkbase(settings)));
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
    int status = writepagefile(part, request, further.names[k].c_str(), true, false, argv[0]);
    if (status != 0) return status;
  }
  // Only an HTML page can take the place of a page written by hand.
  const bool keeporig = settings.overwrite && settings.format == OutputFormat::kHtml;
  auto output = [&](const PageRequest& paged, FILE* page) { return writer(listing, paged, page); };
  const int status = writepagefile(output, request, settings.outputname.text,
                                   settings.overwrite != 0, keeporig, argv[0]);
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
