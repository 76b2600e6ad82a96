// The main sequence of a run: options, document list, page, and the replacement of the output.
#include "driver/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "driver/confirm.h"
#include "driver/options.h"
#include "driver/pagefile.h"
#include "driver/settings.h"
#include "output/formats.h"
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

// A template shapes an HTML page only; the other formats have none.
bool templated(const Settings& settings) {
  return settings.usetemplate && settings.format == OutputFormat::kHtml;
}

// The built-in page and the other formats take their order and filter from the command line; a
// template's list tags choose their own.
Status preparebuiltinpage(const Settings& settings, FileList& list) {
  if (templated(settings) || !settings.sortpage) return Status{};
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
  request.list.filter = templated(settings) ? Filter{} : settings.filter;
  request.list.usemeta = settings.usemeta != 0;
  request.list.verbose = settings.verbose != 0;
  request.list.quiet = settings.quiet != 0;
  request.list.ignoreold = settings.ignoreold != 0;
  request.list.ignorename = settings.ignorename.text;
  request.list.outputname = settings.tostdout ? nullptr : settings.outputname.text;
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
  request.baseurl = settings.baseurl.text;
  request.author = settings.author.text;
  request.limit = settings.limit;
  request.pagename = settings.tostdout ? formatinfo(settings.format).defaultoutput
                                       : settings.outputname.text;
  return request;
}

// Writes the page to a page file at name. Returns 0 once it is in place, or the exit status.
int writepagefile(PageWriter writer, FileList& list, const PageRequest& request, const char* name,
                  bool consent, const char* progname) {
  PageFile page;
  if (page.open(name, progname) != 0) return 1;
  Status written = writer(list, request, page.stream());
  // The page file removes its temporary file when it is left uncommitted.
  if (!written.ok()) return finish(written);
  return page.commit(consent);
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

}  // namespace

int runmain(int argc, char** argv) {
  openstandardstreams();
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
  // The listings draw no progress of their own, so the loader's dots end their line here.
  if (settings.verbose && settings.format != OutputFormat::kHtml) std::fputc('\n', stderr);
  Status prepared = preparebuiltinpage(settings, list);
  if (!prepared.ok()) return finish(prepared);
  const FormatInfo& format = formatinfo(settings.format);
  const PageWriter writer = format.writer != nullptr ? format.writer
                            : settings.usetemplate   ? writetemplate
                            : settings.modern        ? writemodernpage
                                                     : writepage;
  // The split depends on nothing the overwrite question changes, so it is made once.
  std::vector<size_t> parts;
  if (format.split != nullptr) parts = format.split(list, pagerequest(settings));
  PageRequest request = pagerequest(settings);
  request.parts = parts;
  if (format.check != nullptr) {
    Status checked = format.check(list, request);
    if (!checked.ok()) return finish(checked);
  }

  if (settings.tostdout) return writetostdout(writer, list, request);
  if (confirmoverwrite(settings.outputname, settings) != 0) return 1;

  request = pagerequest(settings);
  request.parts = std::move(parts);
  // A format's further files (a sitemap's numbered files) go first, each through its own page
  // file, so that the output never names a file that is not yet in place. They belong to the
  // output, so the consent given for it covers them.
  const auto extra = static_cast<int32_t>(request.parts.size());
  for (int32_t part = 1; part <= extra; ++part) {
    request.part = part;
    const std::string name = format.extraname(settings.outputname.text, part);
    int status = writepagefile(writer, list, request, name.c_str(), true, argv[0]);
    if (status != 0) return status;
  }
  request.part = 0;
  return writepagefile(writer, list, request, settings.outputname.text, settings.overwrite != 0,
                       argv[0]);
}

}  // namespace brindlemap
