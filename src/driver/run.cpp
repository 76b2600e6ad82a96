// The main sequence of a run: options, document list, page, and the replacement of the output.
#include "driver/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "driver/confirm.h"
#include "driver/options.h"
#include "driver/pagefile.h"
#include "driver/settings.h"
#include "output/pagewriter.h"
#include "output/writer.h"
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

// Ends the run on a failure: its message, then its status.
int finish(const Status& status) {
  std::fputs(status.message.c_str(), stderr);
  std::fflush(stderr);
  return status.exitcode;
}

// The built-in page takes its order and filter from the command line; a template's list tags
// choose their own.
Status preparebuiltinpage(const Settings& settings, FileList& list) {
  if (settings.usetemplate || !settings.sortpage) return Status{};
  return list.sortentries(settings.sortkey, settings.sortdir, settings.natural != 0);
}

// What the page writers are given, from the settings as they stand when the page is written
// (the overwrite question may have changed the output name).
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
  struct stat output;
  if (!settings.tostdout && stat(settings.outputname.text, &output) == 0) {
    request.list.outputknown = true;
    request.list.outputdevice = static_cast<uint64_t>(output.st_dev);
    request.list.outputinode = static_cast<uint64_t>(output.st_ino);
  }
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
  return request;
}

int writetostdout(PageWriter writer, FileList& list, const PageRequest& request) {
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

  FileList list;
  {
    MetaScanner scanner;
    Status loaded = list.load(scanner, ".", settings.verbose != 0);
    if (!loaded.ok()) return finish(loaded);
  }
  Status prepared = preparebuiltinpage(settings, list);
  if (!prepared.ok()) return finish(prepared);
  const PageWriter writer = settings.usetemplate ? writetemplate
                            : settings.modern     ? writemodernpage
                                                  : writepage;

  if (settings.tostdout) return writetostdout(writer, list, pagerequest(settings));
  if (confirmoverwrite(settings.outputname, settings) != 0) return 1;

  PageFile page;
  if (page.open(settings.outputname.text, argv[0]) != 0) return 1;
  Status written = writer(list, pagerequest(settings), page.stream());
  // The page file removes its temporary file when it is left uncommitted.
  if (!written.ok()) return finish(written);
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
