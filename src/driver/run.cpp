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

#include "collect/filelist.h"
#include "collect/loader.h"
#include "collect/metascan.h"
#include "driver/confirm.h"
#include "driver/options.h"
#include "driver/original.h"
#include "driver/pagefile.h"
#include "driver/settings.h"
#include "driver/treerun.h"
#include "output/pagewriter.h"
#include "output/writer.h"
#include "text/messagetext.h"
#include "text/pathtext.h"
#include "text/status.h"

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

}  // namespace

PageWriter pagewriter(const Settings& settings) {
  return settings.usetemplate ? writetemplate : settings.modern ? writemodernpage : writepage;
}

int finish(const Status& status) {
  std::fputs(status.message.c_str(), stderr);
  std::fflush(stderr);
  return status.exitcode;
}

Status preparebuiltinpage(const Settings& settings, FileList& list) {
  if (settings.usetemplate || !settings.sortpage) return Status{};
  return list.sortentries(settings.sortkey, settings.sortdir, settings.natural != 0);
}

void identifyoutput(const char* name, ListOptions& options) {
  struct stat output;
  options.outputknown = stat(name, &output) == 0;
  options.outputdevice = options.outputknown ? static_cast<uint64_t>(output.st_dev) : 0;
  options.outputinode = options.outputknown ? static_cast<uint64_t>(output.st_ino) : 0;
}

PageRequest pagerequest(const Settings& settings) {
  PageRequest request;
  request.pagetitle = settings.pagetitle.text;
  request.usestyle = settings.usestyle != 0;
  request.styleurl = settings.styleurl.text;
  request.templatename = settings.templatename.text;
  request.liststyle = settings.liststyle;
  request.customstyle = settings.customstyle;
  request.list.filter = settings.usetemplate ? Filter{} : settings.filter;
  request.list.usemeta = settings.usemeta != 0;
  request.list.verbose = settings.verbose != 0;
  request.list.quiet = settings.quiet != 0;
  request.list.ignoreold = settings.ignoreold != 0;
  request.list.ignorename = settings.ignorename.text;
  request.list.outputname = settings.tostdout ? nullptr : settings.outputname.text;
  if (!settings.tostdout) identifyoutput(settings.outputname.text, request.list);
  request.credits.showdate = settings.showdate != 0;
  request.credits.showurl = settings.showurl != 0;
  request.verbose = settings.verbose != 0;
  request.charset = settings.charset.text;
  request.lang = settings.lang.text;
  request.list.escapetext = settings.escapetext != 0;
  request.list.itemstyle = settings.useitemstyle ? settings.itemmarkup.text : nullptr;
  request.sortkey = settings.sortkey;
  request.sortdir = settings.sortdir;
  request.sorted = settings.sortpage != 0;
  request.list.terminal = isatty(STDERR_FILENO) == 1;
  return request;
}

namespace {

// Standard output shows the page line by line on a terminal; anywhere else (a pipe, a file) it
// goes out in large blocks.
int writetostdout(PageWriter writer, FileList& list, PageRequest request) {
  request.list.flushlines = isatty(STDOUT_FILENO) == 1;
  static char block[PageFile::kBlockSize];
  if (!request.list.flushlines) setvbuf(stdout, block, _IOFBF, sizeof block);
  Status status = writer(list, request, stdout);
  if (!status.ok()) return finish(status);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    std::fprintf(stderr, "standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int run(int argc, char** argv) {
  Settings settings;
  int parsed = readoptions(argc, argv, settings);
  if (parsed != -1) return parsed;
  // The name of standard output is standard output itself, not a file there to be replaced.
  if (std::strcmp(settings.outputname.text, "/dev/stdout") == 0) settings.tostdout = 1;
  // -C: from here on every name is taken in that directory, as if the run had started there.
  if (!settings.directory.empty() && chdir(settings.directory.text) != 0) {
    std::fprintf(stderr, "%s: -C %s: %s\n", argv[0], messagetext(settings.directory.text).c_str(),
                 std::strerror(errno));
    return 1;
  }

  if (settings.recursive) return runtree(settings, argv[0]);

  FileList list;
  {
    int jobs = settings.jobs > 0 ? settings.jobs : defaultjobs();
    Status loaded = loadlist(list, ".", settings.verbose != 0, jobs, settings.patterns);
    if (!loaded.ok()) return finish(loaded);
  }
  Status prepared = preparebuiltinpage(settings, list);
  if (!prepared.ok()) return finish(prepared);
  const PageWriter writer = pagewriter(settings);

  if (settings.tostdout) {
    PageRequest request = pagerequest(settings);
    request.list.links = linkbase(settings);
    return writetostdout(writer, list, request);
  }
  if (confirmoverwrite(settings.outputname, settings) != 0) return 1;

  PageFile page;
  if (page.open(settings.outputname.text, argv[0]) != 0) return 1;
  PageRequest request = pagerequest(settings);
  request.list.links = linkbase(settings);
  request.list.flushlines = page.interactive();
  Status written = writer(list, request, page.stream());
  // The page file removes its temporary file when it is left uncommitted.
  if (!written.ok()) return finish(written);
  if (settings.overwrite) {
    std::string target;
    MetaScanner scanner;
    if (PageFile::resolveoutput(settings.outputname.text, target) &&
        keeporiginal(target, scanner) != 0) {
      return 1;
    }
  }
  return page.commit(settings.overwrite != 0);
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
