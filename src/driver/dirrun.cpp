// The run of one directory: reading its documents, ordering them, writing its page file.
#include "driver/dirrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "collect/metascan.h"
#include "collect/reader.h"
#include "driver/original.h"
#include "driver/pagebatch.h"
#include "driver/pagefile.h"
#include "driver/unchanged.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// A template shapes an HTML page only; the other formats have none.
bool templated(const Settings& settings, OutputFormat format) {
  return settings.usetemplate && format == OutputFormat::kHtml;
}

}  // namespace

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

int exitstatus(Parsed parsed) {
  return parsed == Parsed::kRefused ? exitstatus(Failure::kRequest) : 0;
}

int finish(const Status& status) {
  reportline(status.message);
  return exitstatus(status.kind);
}

int readjobs(const Settings& settings) {
  return settings.jobs > 0 ? settings.jobs : defaultjobs();
}

bool showsbodies(const Settings& settings) {
  if (settings.format != OutputFormat::kHtml) return true;
  for (OutputFormat format : settings.formats) {
    if (format != OutputFormat::kHtml) return true;
  }
  return settings.modern != 0 && settings.usetemplate == 0;
}

Status readdirectory(const Settings& settings, int dirfd, const std::vector<std::string>& names,
                     const std::string& prefix, FileList& list, const ReadCache* cache,
                     const std::string& cachedir, size_t* opened) {
  ReadOptions options;
  options.jobs = readjobs(settings);
  options.prefix = prefix.c_str();
  options.cache = cache;
  options.cachedir = cachedir;
  options.opened = opened;
  options.bodies = showsbodies(settings);
  return readinto(list, dirfd, names, options, settings.verbose != 0);
}

void preparebuiltinpage(const Settings& settings, FileList& list) {
  if (templated(settings, settings.format)) return;
  // The modern page reads as its readers expect: numbered names and titles in natural order,
  // sorted or not ("Step 2" before "Step 10"); the classic page keeps byte order.
  const bool modern = settings.modern != 0 && settings.format == OutputFormat::kHtml;
  if (!settings.sortpage && !modern) return;
  list.sortentries(settings.sortkey, settings.sortdir, settings.natural != 0 || modern);
}

void identifyoutput(int dirfd, const char* name, int flags, Selection& selection) {
  struct stat output;
  selection.outputknown = fstatat(dirfd, name, &output, flags) == 0;
  selection.outputdevice = selection.outputknown ? static_cast<uint64_t>(output.st_dev) : 0;
  selection.outputinode = selection.outputknown ? static_cast<uint64_t>(output.st_ino) : 0;
}

Selection listselection(const Settings& settings, OutputFormat format, const char* outputname,
                        const LinkBase& links) {
  Selection selection;
  selection.filter = templated(settings, format) ? Filter{} : settings.filter;
  selection.ignoreold = settings.ignoreold != 0;
  selection.ignorename = settings.ignorename.text;
  selection.own = settings.patterns.own;
  selection.outputname = outputname != nullptr ? outputname : "";
  // A single output is the end of the links at its name (driver/linkchain.h).
  if (outputname != nullptr) identifyoutput(AT_FDCWD, outputname, 0, selection);
  selection.links = links;
  selection.verbose = settings.verbose != 0;
  // The classic list and a template's lists report a skipped entry between the items' dots.
  selection.reportwithitems = format == OutputFormat::kHtml && !settings.modern;
  selection.plaintext = format != OutputFormat::kHtml;
  // The modern page (and the search made from its listings) and the sitemap leave redirect
  // pages out; the classic page, templates and the other listings keep every document.
  const bool modernpage =
      format == OutputFormat::kHtml && settings.modern && !templated(settings, format);
  selection.dropredirects =
      settings.listredirects == 0 && (modernpage || format == OutputFormat::kSitemap);
  return selection;
}

bool tellkept(const Settings& settings) {
  return !settings.quiet || settings.verbose;
}

namespace {

// Fills the opened page and hands it on, as writepagefile() says.
Status fillpagefile(const PageFill& fill, bool tell, std::unique_ptr<PageFile> page,
                    bool consent, bool keeporig, PageBatch* batch) {
  // The page file and the batch report their own failures.
  const Status failed = Status::failure(Failure::kOutput, "");
  WriteTarget target;
  target.flushlines = page->interactive();
  Status written = fill(target, page->stream());
  // The page file removes its temporary file when it is left uncommitted.
  if (!written.ok()) return written;
  // A page that could not be written whole keeps nothing: the old file stays as it is.
  Status finished = page->finish();
  if (!finished.ok()) return finished;
  if (keeporig) {
    MetaScanner scanner;
    bool worthkeeping = false;
    Status kept =
        keeporiginal(page->dirfd(), page->name(), page->shown(), scanner, tell, worthkeeping);
    // Where .orig could not be made the page is whole and worth keeping: it stays at the
    // temporary name, as when the rename fails. Where .orig is taken, the run was refused.
    if (worthkeeping) page->leave();
    if (!kept.ok()) return kept;
  }
  if (batch != nullptr) return batch->add(std::move(page)) == 0 ? Status{} : failed;
  return page->commit(consent);
}

// With keepsame, what fill makes in memory when the file at name (in dirfd) already holds
// exactly those bytes: same is then set and nothing else is done. Otherwise a fill that writes
// the bytes made (or, when they could not be kept in memory, fill itself).
PageFill unlesssame(const PageFill& fill, int dirfd, const char* name, bool keepsame,
                    std::string& bytes, bool& same) {
  same = false;
  if (!keepsame) return fill;
  FILE* memory = openstringstream(bytes);
  if (memory == nullptr) return fill;
  WriteTarget inmemory;
  inmemory.flushlines = false;
  Status written = fill(inmemory, memory);
  const bool whole = std::fflush(memory) == 0 && !std::ferror(memory);
  std::fclose(memory);
  if (!written.ok()) {
    // The writer's failure is the page's: it would fail the same way into the file.
    return [written](const WriteTarget&, FILE*) { return written; };
  }
  if (!whole) return fill;
  same = sameasfile(dirfd, name, bytes);
  return [&bytes](const WriteTarget&, FILE* page) {
    std::fwrite(bytes.data(), 1, bytes.size(), page);
    return Status{};
  };
}

}  // namespace

Status writepagefile(const PageFill& fill, bool tell, int dirfd, const char* name,
                     const std::string& shown, bool consent, bool keeporig, PageBatch* batch,
                     bool keepsame, bool* rewritten) {
  std::string bytes;
  bool same = false;
  const PageFill made = unlesssame(fill, dirfd, name, keepsame, bytes, same);
  if (rewritten != nullptr) *rewritten = !same;
  if (same) return Status{};
  auto page = std::make_unique<PageFile>();
  Status opened = page->open(dirfd, name, shown);
  if (!opened.ok()) return opened;
  return fillpagefile(made, tell, std::move(page), consent, keeporig, batch);
}

}  // namespace brindlemap
