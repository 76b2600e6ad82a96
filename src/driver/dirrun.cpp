// The run of one directory: reading its documents, ordering them, writing its page file.
#include "driver/dirrun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "collect/metascan.h"
#include "collect/reader.h"
#include "driver/original.h"
#include "driver/pagefile.h"
#include "output/formats.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// A template shapes an HTML page only; the other formats have none.
bool templated(const Settings& settings) {
  return settings.usetemplate && settings.format == OutputFormat::kHtml;
}

}  // namespace

PageWriter pagewriter(const Settings& settings) {
  return settings.usetemplate ? writetemplate : settings.modern ? writemodernpage : writepage;
}

int exitstatus(Failure kind) {
  switch (kind) {
    case Failure::kNone:
      return 0;
    case Failure::kDocument:
    case Failure::kMemory:
      return 2;
    case Failure::kRequest:
    case Failure::kListing:
    case Failure::kOutput:
      break;
  }
  return 1;
}

int finish(const Status& status) {
  reportline(status.message);
  return exitstatus(status.kind);
}

int readjobs(const Settings& settings) {
  return settings.jobs > 0 ? settings.jobs : defaultjobs();
}

Status readdirectory(const Settings& settings, int dirfd, const std::vector<std::string>& names,
                     const std::string& prefix, FileList& list) {
  ReadOptions options;
  options.jobs = readjobs(settings);
  options.prefix = prefix.c_str();
  return readinto(list, dirfd, names, options, settings.verbose != 0);
}

void preparebuiltinpage(const Settings& settings, FileList& list) {
  if (templated(settings) || !settings.sortpage) return;
  list.sortentries(settings.sortkey, settings.sortdir, settings.natural != 0);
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
  request.list.filter = templated(settings) ? Filter{} : settings.filter;
  request.list.usemeta = settings.usemeta != 0;
  request.list.verbose = settings.verbose != 0;
  request.list.quiet = settings.quiet != 0;
  request.list.ignoreold = settings.ignoreold != 0;
  request.list.ignorename = settings.ignorename.text;
  request.list.outputname = settings.tostdout ? nullptr : settings.outputname.text;
  if (!settings.tostdout) identifyoutput(settings.outputname.text, request.list);
  request.credits.showdate = settings.showdate != 0;
  request.credits.showurl = settings.showurl != 0;
  request.credits.generated = settings.generated;
  request.verbose = settings.verbose != 0;
  request.charset = settings.charset.text;
  request.lang = settings.lang.text;
  request.list.escapetext = settings.escapetext != 0;
  request.list.itemstyle = settings.useitemstyle ? settings.itemmarkup.text : nullptr;
  request.sortkey = settings.sortkey;
  request.sortdir = settings.sortdir;
  request.sorted = settings.sortpage != 0;
  request.list.terminal = isatty(STDERR_FILENO) == 1;
  request.list.jobs = readjobs(settings);
  request.baseurl = settings.baseurl.text;
  request.author = settings.author.text;
  request.limit = settings.limit;
  request.pagename = settings.tostdout ? formatinfo(settings.format).defaultoutput
                                       : settings.outputname.text;
  request.directory = settings.directory.empty() ? "." : settings.directory.text;
  return request;
}

Status writepagefile(PageWriter writer, FileList& list, const PageRequest& request,
                     const char* name, bool consent, bool keeporig, const char* progname) {
  // The page file reports its own failures.
  const Status failed = Status::failure(Failure::kOutput, "");
  PageFile page;
  if (page.open(name, progname) != 0) return failed;
  PageRequest paged = request;
  paged.list.flushlines = page.interactive();
  Status written = writer(list, paged, page.stream());
  // The page file removes its temporary file when it is left uncommitted.
  if (!written.ok()) return written;
  if (keeporig) {
    std::string target;
    MetaScanner scanner;
    if (PageFile::resolveoutput(name, target) && keeporiginal(target, scanner) != 0) return failed;
  }
  return page.commit(consent) == 0 ? Status{} : failed;
}

}  // namespace brindlemap
