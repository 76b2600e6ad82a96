// Tree runs: the walk, the one question for every page, then each directory's page in turn.
#include "driver/treerun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "collect/treewalk.h"
#include "driver/confirm.h"
#include "driver/dirrun.h"
#include "driver/original.h"
#include "driver/pagefile.h"
#include "driver/pagebatch.h"
#include "driver/searchfile.h"
#include "output/href.h"
#include "output/listing.h"
#include "output/modernpage.h"
#include "output/searchindex.h"
#include "output/treeplace.h"
#include "output/writer.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// The start always gets its page; below it only directories that hold documents somewhere.
std::vector<size_t> pagedirs(const std::vector<TreeDir>& dirs) {
  std::vector<size_t> out;
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (dirs[i].listed && (i == 0 || dirs[i].hasdocuments)) out.push_back(i);
  }
  return out;
}

bool existsat(int dirfd, const std::string& name) {
  struct stat st;
  return fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

ExistingPages existingpages(const std::vector<size_t>& pages, TreeHandles& handles,
                            const char* pagename) {
  ExistingPages found;
  MetaScanner scanner;
  for (size_t index : pages) {
    const int dirfd = handles.borrow(index);
    if (dirfd < 0) continue;  // reported when its page is written
    if (existsat(dirfd, pagename)) {
      ++found.pages;
      if (handwritten(dirfd, pagename, scanner)) {
        ++found.notours;
        if (!existsat(dirfd, originalname(pagename))) ++found.kept;
      }
    }
  }
  return found;
}

// The links below a directory's documents: its parent's page (below the start), then each
// subdirectory's page.
std::vector<DirLink> dirlinks(const std::vector<TreeDir>& dirs, size_t index,
                              const std::string& pagename, const LinkBase& base) {
  std::vector<DirLink> links;
  const TreeDir& dir = dirs[index];
  if (index != 0) links.push_back({relativehref("../" + pagename, base), "../"});
  for (size_t sub : dir.subdirs) {
    links.push_back({relativehref(dirs[sub].name + "/" + pagename, base), dirs[sub].name + "/"});
  }
  return links;
}

// Writes one directory's page: the single-directory run on that directory, with the links to
// its neighbours, the page handed to the batch that puts it in place with others. Returns ok, or
// what failed (its message not reported yet); a failure of the output also when one the batch
// put in place meanwhile failed. A modern tree run also adds the page's documents to search
// (null: no index).
Status writedirpage(const Settings& settings, const std::vector<TreeDir>& dirs, size_t index,
                    TreeHandles& handles, PageBatch& batch,
                    SearchIndex* search) {
  const TreeDir& dir = dirs[index];
  const std::string pagename = settings.outputname.text;
  // The directory's path from the start, made once: it grows with the depth.
  const std::string here = index == 0 ? std::string() : treepath(dirs, index);
  const std::string path = index == 0 ? pagename : here + "/" + pagename;
  // The trace of each page starts with its name, or the dots of a thousand pages run together.
  if (settings.verbose) report(named(path), ":\n");
  // Every file of the page is made through this handle, the directory the walk listed.
  const int dirfd = handles.borrow(index);
  if (dirfd < 0) {
    return Status::failure(Failure::kListing,
                           messagetext(treepath(dirs, index)) + ": " + std::strerror(errno) + "\n");
  }
  // A page name taken by a link, FIFO or device is refused before anything is read: the
  // documents would include it.
  Status plain = PageFile::checktreepage(dirfd, pagename, path);
  if (!plain.ok()) return plain;
  FileList list;
  Status read = readdirectory(settings, dirfd, dir.names, index == 0 ? "" : here + "/", list);
  if (!read.ok()) return read;
  preparebuiltinpage(settings, list);

  LinkBase links;
  links.baseurl = settings.baseurl.text;
  links.fromstart = here;
  Selection selection = listselection(settings, settings.outputname.text, links);
  struct stat output;
  selection.outputknown = fstatat(dirfd, pagename.c_str(), &output, AT_SYMLINK_NOFOLLOW) == 0;
  selection.outputdevice = selection.outputknown ? static_cast<uint64_t>(output.st_dev) : 0;
  selection.outputinode = selection.outputknown ? static_cast<uint64_t>(output.st_ino) : 0;
  Listing listing = makelisting(list, selection);
  listing.dirs = dirlinks(dirs, index, pagename, links);
  listing.tree = true;
  listing.directory = index == 0 ? "." : here;
  // Only the modern page and templates show a page's place, which names every folder above it
  // (a cost that grows with the square of the depth); the classic page links its neighbours.
  TreePlace place;
  if (settings.modern || settings.usetemplate) {
    place = treeplace(dirs, index, pagename, links, settings.pagetitle.text);
    place.search = search != nullptr;
    listing.place = &place;
  }
  if (search != nullptr) search->addlisting(listing, links.fromstart);
  const PageWriter writer = pagewriter(settings);

  return writepagefile(
      [&](const PageRequest& request, FILE* page) { return writer(listing, request, page); },
      pagerequest(settings), dirfd, pagename.c_str(), path, settings.overwrite != 0,
      settings.overwrite != 0, &batch);
}

// A directory whose listing, page or one of its documents failed is left as it was while the
// others go on; any other failure (a template that cannot be opened, memory) ends the run.
bool thisdirectoryonly(const Status& status) {
  return status.kind == Failure::kListing || status.kind == Failure::kOutput ||
         status.kind == Failure::kDocument;
}

}  // namespace

int runtree(Settings& settings, const char* progname) {
  if (settings.tostdout || std::strchr(settings.outputname.text, '/') != nullptr ||
      settings.outputname.empty()) {
    reportprogram("--recursive writes a page into every directory: -o takes a file name "
                  "without a directory, not \"",
                  named(settings.outputname.text), "\"\n");
    return exitstatus(Failure::kRequest);
  }
  int failures = 0;
  const std::vector<TreeDir> dirs =
      walktree(".", settings.depth, settings.patterns, failures);
  const std::vector<size_t> pages = pagedirs(dirs);

  const int startfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TreeHandles handles(startfd, dirs);
  if (startfd >= 0) close(startfd);
  auto existing = [&](const char* name) {
    // An alternate name with a directory part is refused below, without a question about it.
    if (std::strchr(name, '/') != nullptr) return ExistingPages{};
    return existingpages(pages, handles, name);
  };
  if (confirmtree(settings, existing) != 0) return exitstatus(Failure::kRequest);
  if (std::strchr(settings.outputname.text, '/') != nullptr) {
    reportprogram("\"", named(settings.outputname.text),
                  "\": a page name in every directory has no '/'\n");
    return exitstatus(Failure::kRequest);
  }

  // Modern pages search the whole tree through one index in the start directory.
  SearchIndex search;
  SearchIndex* searching = pagewriter(settings) == writemodernpage ? &search : nullptr;
  PageBatch batch(settings.overwrite != 0, readjobs(settings));
  bool unread = false;
  for (size_t index : pages) {
    Status status = writedirpage(settings, dirs, index, handles, batch, searching);
    if (status.ok()) continue;
    if (!thisdirectoryonly(status)) {
      // The pages written before the one that ends the run still go in place.
      batch.flush();
      return finish(status);
    }
    reportline(status.message);
    // A document that could not be read ends the run with its status, once the others are done.
    if (status.kind == Failure::kDocument) {
      unread = true;
    } else {
      ++failures;
    }
  }
  failures += batch.flush();
  if (searching != nullptr && writesearchfile(search, progname) != 0) ++failures;
  if (unread) return exitstatus(Failure::kDocument);
  return failures != 0 ? exitstatus(Failure::kOutput) : 0;
}

}  // namespace brindlemap
