// Tree runs: the walk, the one question for every page, then each directory's page in turn.
#include "driver/treerun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "collect/reader.h"
#include "collect/readpool.h"
#include "collect/treewalk.h"
#include "driver/cachefile.h"
#include "driver/confirm.h"
#include "driver/dirrun.h"
#include "driver/formats.h"
#include "driver/optionapply.h"
#include "driver/original.h"
#include "driver/pagefile.h"
#include "driver/pagebatch.h"
#include "driver/searchfile.h"
#include "driver/treeskip.h"
#include "driver/treestate.h"
#include "output/href.h"
#include "output/listing.h"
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

// Only a regular file is a folder's own page: a link or anything else at the page name is
// refused as before.
bool regularat(int dirfd, const std::string& name) {
  struct stat st;
  return fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The name of a folder's listing when its own page has the page name: "index.html" gives
// "index-listing.html", a name without an extension gets "-listing" at its end.
std::string listingname(const std::string& pagename) {
  const size_t dot = pagename.rfind('.');
  if (dot == std::string::npos || dot == 0) return pagename + "-listing";
  return pagename.substr(0, dot) + "-listing" + pagename.substr(dot);
}

// Whether a tree run leaves each folder's own page alone: the modern pages do, writing the
// folder's listing beside it; the classic run keeps the page as NAME.orig and replaces it.
bool keepsownpages(const Settings& settings) {
  return settings.modern != 0 && !settings.usetemplate && settings.format == OutputFormat::kHtml;
}

// Each folder's page name, by its index in dirs: the page name, or for a folder whose page
// of that name the program did not write (when the run keeps such pages), the listing name.
// A watch's pass looks again only at the folders in only (all when null) and takes the others'
// from the last pass (known, by folder path; updated).
std::vector<std::string> treepagenames(const Settings& settings, const std::vector<TreeDir>& dirs,
                                       const std::vector<size_t>& pages, TreeHandles& handles,
                                       const std::vector<std::string>* only,
                                       std::unordered_map<std::string, std::string>* known) {
  const std::string pagename = settings.outputname.text;
  std::vector<std::string> names(dirs.size(), pagename);
  if (!keepsownpages(settings)) return names;
  MetaScanner scanner;
  for (size_t index : pages) {
    const std::string here = known != nullptr && index != 0 ? treepath(dirs, index) : std::string();
    if (known != nullptr && only != nullptr &&
        !std::binary_search(only->begin(), only->end(), here)) {
      auto found = known->find(here);
      if (found != known->end()) {
        names[index] = found->second;
        continue;
      }
    }
    const int dirfd = handles.borrow(index);
    if (dirfd >= 0 && regularat(dirfd, pagename) && handwritten(dirfd, pagename.c_str(), scanner)) {
      names[index] = listingname(pagename);
    }
    if (known != nullptr) (*known)[here] = names[index];
  }
  return names;
}

// Moves the folder's own page (named pagename) to the front of its listing, as its overview.
void putoverviewfirst(Listing& listing, const std::string& pagename) {
  auto& documents = listing.documents;
  for (size_t k = 0; k < documents.size(); ++k) {
    if (documents[k].file() != pagename) continue;
    std::rotate(documents.begin(), documents.begin() + static_cast<std::ptrdiff_t>(k),
                documents.begin() + static_cast<std::ptrdiff_t>(k + 1));
    listing.overview = true;
    return;
  }
}

ExistingPages existingpages(const std::vector<size_t>& pages, TreeHandles& handles,
                            const char* pagename, bool keepown) {
  ExistingPages found;
  MetaScanner scanner;
  const std::string listing = listingname(pagename);
  for (size_t index : pages) {
    const int dirfd = handles.borrow(index);
    if (dirfd < 0) continue;  // reported when its page is written
    const char* name = pagename;
    // A folder's own page is left alone: what may be replaced is its listing.
    if (keepown && regularat(dirfd, pagename) && handwritten(dirfd, pagename, scanner)) {
      name = listing.c_str();
    }
    if (existsat(dirfd, name)) {
      ++found.pages;
      if (handwritten(dirfd, name, scanner)) {
        ++found.notours;
        if (!existsat(dirfd, originalname(name))) ++found.kept;
      }
    }
  }
  return found;
}

// The links below a directory's documents: its parent's page (below the start), then each
// subdirectory's page, each folder's under its name in pagenames.
std::vector<DirLink> dirlinks(const std::vector<TreeDir>& dirs, size_t index,
                              const std::vector<std::string>& pagenames, const LinkBase& base) {
  std::vector<DirLink> links;
  const TreeDir& dir = dirs[index];
  if (index != 0) links.push_back({relativehref("../" + pagenames[dir.parent], base), "../"});
  for (size_t sub : dir.subdirs) {
    links.push_back({relativehref(dirs[sub].name + "/" + pagenames[sub], base), dirs[sub].name + "/"});
  }
  return links;
}

// How a directory's documents are linked and left out on its page.
// The folder's page is its listing, written under pagename; a folder's own page of that name
// (ownpage) is a document of it like any other.
Selection pageselection(const Settings& settings, int dirfd, const std::string& here,
                        const std::string& pagename) {
  LinkBase links;
  links.baseurl = settings.baseurl.text;
  links.fromstart = here;
  Selection selection = listselection(settings, settings.format, pagename.c_str(), links);
  if (pagename != settings.outputname.text) {
    // The folder's own page is a document here; its listing is what the run writes.
    selection.ignorename = pagename;
    std::erase(selection.own, std::string(settings.outputname.text));
    std::erase(selection.own, std::string(settings.ignorename.text));
    selection.own.push_back(pagename);
  }
  identifyoutput(dirfd, pagename.c_str(), AT_SYMLINK_NOFOLLOW, selection);
  return selection;
}

// What the search index keeps of a directory whose page is left as it was: its documents as
// they read now, list's entries (read already) and the names from position from on, read
// quietly, every document that cannot be read left out (the page's failure is reported
// already). Without it the old page would list documents that no search finds.
void keepinsearch(const Settings& settings, const TreeDir& dir, size_t from, int dirfd,
                  const std::string& here, const std::string& pagename, FileList& list,
                  SearchIndex& search) {
  std::vector<std::string> rest;
  for (size_t k = from; k < dir.names.size(); ++k) {
    if (dir.names[k] != pagename) rest.push_back(dir.names[k]);
  }
  ReadOptions options;
  options.jobs = readjobs(settings);
  while (!rest.empty()) {
    std::vector<FileEntry> entries;
    std::vector<DocumentNote> notes;
    readdocuments(dirfd, rest, options, entries, notes);
    size_t failed = rest.size();
    for (const DocumentNote& note : notes) {
      if (!note.status.ok()) {
        failed = note.position;
        break;
      }
    }
    for (size_t k = 0; k < failed; ++k) list.add(std::move(entries[k]));
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(std::min(failed + 1, rest.size())));
  }
  preparebuiltinpage(settings, list);
  Selection selection = pageselection(settings, dirfd, here, pagename);
  selection.verbose = false;
  search.addlisting(makelisting(list, selection), here);
}

// The start's page of a modern tree run, made in its turn but written last: it counts the
// redirect pages of the whole tree, which only the other pages' listings know.
struct HeldStart {
  bool held = false;
  FileList list;
  Listing listing;  // of list, at place
  TreePlace place;
  size_t opened = 0;
  size_t redirects = 0;  // the other pages' redirect pages, counted as they are made
};

// Writes the listing of directory index (at here, its page at path; incache: its name in the
// cache) in the batch, and records what was done in outcome.
// The folder's record in the cache follows: what its page was made from (inputs), and the
// page as it was before (before) when the run found it holding these very bytes.
Status writelisting(const Settings& settings, const Listing& listing, int dirfd,
                    const std::string& pagename, const std::string& path, PageBatch& batch,
                    TreeOutcome& outcome, size_t index, const std::string& here,
                    const std::string& incache, size_t opened, RunCache& cache,
                    const FileList& list, uint64_t inputs, const CacheKey& before) {
  const FormatWriter writer = formatwriter(settings, settings.format, settings.outputname.text);
  bool rewritten = true;
  Status written = writepagefile(
      [&](const WriteTarget& target, FILE* page) { return writer.write(listing, target, page); },
      tellkept(settings), dirfd, pagename.c_str(), path, settings.overwrite != 0,
      settings.overwrite != 0, &batch, true, &rewritten);
  CacheFolder record;
  record.inputs = inputs;
  if (written.ok() && !rewritten && !before.empty() &&
      pagekey(dirfd, pagename, cache.tick()) == before) {
    record.page = before;
  }
  cache.keep(incache, list, opened, record);
  if (opened != 0 || rewritten) {
    // The start first, as the walk has it, though its page is written last.
    outcome.dirs.insert(index == 0 ? outcome.dirs.begin() : outcome.dirs.end(),
                        {index, index == 0 ? "." : here, opened, rewritten});
  }
  return written;
}

// Writes one directory's page: the single-directory run on that directory, with the links to
// its neighbours, the page handed to the batch that puts it in place with others. Returns ok, or
// what failed (its message not reported yet); a failure of the output also when one the batch
// put in place meanwhile failed. A modern tree run also adds the page's documents to search
// (null: no index); a page left as it was keeps its documents there, and sets *kept. The
// documents are pooled's when given (the page name was found plain before they were read),
// else read here once the page name is checked. With start given (a modern tree run), the
// start's page is made into it instead of written, and every other page's redirects counted.
// incache: the directory's name in the cache.
Status writedirpage(const Settings& settings, const std::vector<TreeDir>& dirs, size_t index,
                    const std::string& incache, TreeHandles& handles, PageBatch& batch,
                    SearchIndex* search, bool* kept, RunCache& cache, TreeOutcome& outcome,
                    const std::vector<std::string>& pagenames, DirRead* pooled,
                    HeldStart* start, uint64_t inputs) {
  const TreeDir& dir = dirs[index];
  const std::string pagename = pagenames[index];
  const bool ownpage = pagename != settings.outputname.text;
  // The directory's path from the start, made once: it grows with the depth.
  const std::string here = index == 0 ? std::string() : treepath(dirs, index);
  // The page as the page file names it (its messages put -C's directory before it), and the
  // trace and the documents as seen from where the program started.
  const std::string path = index == 0 ? pagename : here + "/" + pagename;
  const std::string shownhere = fromstartpath(index == 0 ? "." : here + "/");
  const std::string prefix = shownhere == "." ? "" : shownhere;
  // The trace of each page starts with its name, or the dots of a thousand pages run together.
  if (settings.verbose) report(named(fromstartpath(path)), ":\n");
  // Every file of the page is made through this handle, the directory the walk listed.
  const int dirfd = pooled != nullptr ? pooled->dirfd : handles.borrow(index);
  if (dirfd < 0) {
    return Status::failure(Failure::kListing,
                           messagepath(treepath(dirs, index)) + ": " + std::strerror(errno) + "\n");
  }
  FileList list;
  // The page as it is before this run makes it: the record keeps it only when the run finds it
  // holding the very bytes it would write, unchanged meanwhile.
  const CacheKey before = cache.enabled() ? pagekey(dirfd, pagename, cache.tick()) : CacheKey{};
  size_t opened = 0;
  Status read;
  if (pooled != nullptr) {
    opened = pooled->opened;
    read = handover(list, pooled->entries, pooled->notes, settings.verbose != 0);
  } else {
    // A page name taken by a link, FIFO or device is refused before anything is read: the
    // documents would include it.
    Status plain = PageFile::checktreepage(dirfd, pagename, path);
    if (!plain.ok()) {
      if (search != nullptr && !dir.names.empty()) {
        keepinsearch(settings, dir, 0, dirfd, here, pagename, list, *search);
        *kept = true;
      }
      return plain;
    }
    read = readdirectory(settings, dirfd, dir.names, prefix, list, cache.lookups(), incache,
                         &opened);
  }
  if (!read.ok()) {
    if (search != nullptr && read.kind == Failure::kDocument) {
      // The entries before the document that failed are read; it is left out.
      keepinsearch(settings, dir, list.size() + 1, dirfd, here, pagename, list, *search);
      *kept = true;
    }
    return read;
  }
  preparebuiltinpage(settings, list);

  Selection selection = pageselection(settings, dirfd, here, pagename);
  const LinkBase links = selection.links;
  Listing listing = makelisting(list, selection);
  if (ownpage) putoverviewfirst(listing, settings.outputname.text);
  listing.dirs = dirlinks(dirs, index, pagenames, links);
  listing.tree = true;
  listing.directory = index == 0 ? "." : here;
  // Only the modern page and templates show a page's place, which names every folder above it
  // (a cost that grows with the square of the depth); the classic page links its neighbours.
  TreePlace place;
  if (settings.modern || settings.usetemplate) {
    place = treeplace(dirs, index, pagenames, links, settings.pagetitle.text);
    place.search = search != nullptr;
    listing.place = &place;
  }
  if (search != nullptr) search->addlisting(listing, links.fromstart);
  if (start != nullptr && index == 0) {
    // The listing borrows the list's entries, which stay where they are as the list moves.
    start->held = true;
    start->list = std::move(list);
    start->listing = std::move(listing);
    start->listing.source = &start->list;
    start->place = std::move(place);
    start->listing.place = &start->place;
    start->opened = opened;
    return Status{};
  }
  if (start != nullptr) start->redirects += listing.redirects;
  return writelisting(settings, listing, dirfd, pagename, path, batch, outcome, index, here,
                      incache, opened, cache, list, inputs, before);
}

// A directory whose listing, page or one of its documents failed is left as it was while the
// others go on; any other failure (a template that cannot be opened, memory) ends the run.
bool thisdirectoryonly(const Status& status) {
  return status.kind == Failure::kListing || status.kind == Failure::kOutput ||
         status.kind == Failure::kDocument;
}

}  // namespace

int runtree(Settings& settings, const char* progname, const TreePass* pass) {
  TreeOutcome ignored;
  TreeOutcome& done = pass != nullptr && pass->outcome != nullptr ? *pass->outcome : ignored;
  done = TreeOutcome{};
  if (settings.tostdout || std::strchr(settings.outputname.text, '/') != nullptr ||
      settings.outputname.empty()) {
    return exitstatus(refuse(progname, "--recursive writes a page into every directory: -o takes "
                                       "a file name without a directory, not \"" +
                                           messagetext(settings.outputname.text) + "\""));
  }
  int failures = 0;
  // A watch's pass lists again only the folders it is to look at; the others are as the last
  // pass found them.
  TreeState* state = pass != nullptr ? pass->state : nullptr;
  TreeReuse reuse;
  if (state != nullptr && pass->only != nullptr) {
    reuse.old = &state->dirs;
    reuse.only = pass->only;
  }
  const int startfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The cache is read, and its tick taken, before the walk: a directory whose status is what it
  // records is not listed again. A watch's passes after the first look documents up in what the
  // last one recorded, in memory; any other run reads the cache's file.
  std::unique_ptr<RunCache> owncache;
  RunCache* runcache = nullptr;
  if (state != nullptr && state->cache != nullptr) {
    state->cache->nextpass();
    runcache = state->cache.get();
  } else {
    owncache = std::make_unique<RunCache>(settings, startfd, state != nullptr);
    runcache = owncache.get();
  }
  const struct timespec walktick = runcache->tick();
  const WalkRecall recall = runcache->recall();
  const std::vector<std::string>* relisted =
      reuse.old != nullptr && !reuse.old->empty() ? reuse.only : nullptr;
  std::vector<TreeDir> dirs = walktree(".", settings.depth, settings.patterns, failures, &reuse,
                                       runcache->enabled() ? &recall : nullptr,
                                       readjobs(settings));
  // What the walk took over is moved out of the last one: a pass that ends before it keeps this
  // walk leaves the next one to walk the whole tree.
  if (state != nullptr) state->dirs.clear();
  const std::vector<size_t> pages = pagedirs(dirs);

  TreeHandles handles(startfd, dirs);
  if (owncache != nullptr) owncache->settop(handles.start());
  // Each folder's name in the cache, made once (its path would grow with the depth).
  const std::vector<std::string> incache = cachefolders(dirs);
  runcache->listings(dirs, incache, settings.depth, walktick, relisted);
  // Modern pages search the whole tree through one index in the start directory (this one,
  // until a watch's kept index or one made to keep takes its place below).
  SearchIndex search(readjobs(settings));
  auto searchfor = [&] {
    return formatwriter(settings, settings.format, settings.outputname.text).modern ? &search
                                                                                   : nullptr;
  };
  SearchIndex* searching = searchfor();
  // What the pages are made from, looked at before the question: a run that would change no
  // page asks none. The cache's tick is taken before the first document is looked at.
  // A watch's passes after the first look documents up in what the last one recorded, in
  // memory; any other run reads the cache's file.
  std::vector<std::string> pagenames;
  std::vector<FolderLook> looks;
  auto lookaround = [&] {
    pagenames = treepagenames(settings, dirs, pages, handles, pass != nullptr ? pass->only : nullptr,
                              state != nullptr ? &state->pagenames : nullptr);
    if (runcache == nullptr) {
      owncache = std::make_unique<RunCache>(settings, handles.start(), state != nullptr);
      runcache = owncache.get();
      runcache->listings(dirs, incache, settings.depth, walktick);
    }
    // A watch's pass looks only at the folders it is to read; the others are passed over
    // anyway.
    std::vector<size_t> tolook;
    const std::vector<std::string>* only = pass != nullptr ? pass->only : nullptr;
    for (size_t index : pages) {
      if (only == nullptr ||
          std::binary_search(only->begin(), only->end(),
                             index == 0 ? std::string() : treepath(dirs, index))) {
        tolook.push_back(index);
      }
    }
    looks = canskipfolders(settings, searching != nullptr)
                ? lookatfolders(settings, dirs, tolook, pagenames, incache, startfd, *runcache,
                                readjobs(settings))
                : std::vector<FolderLook>(dirs.size());
  };
  bool unchanged = false;
  bool looked = false;
  if (settings.overwrite == 0 && std::strchr(settings.outputname.text, '/') == nullptr) {
    lookaround();
    looked = true;
    unchanged = runcache->lookups() != nullptr &&
                std::all_of(pages.begin(), pages.end(), [&](size_t i) { return looks[i].skip; });
  }
  if (!unchanged) {
    auto existing = [&](const char* name) {
      // An alternate name with a directory part is refused below, without a question about it.
      if (std::strchr(name, '/') != nullptr) return ExistingPages{};
      return existingpages(pages, handles, name, keepsownpages(settings));
    };
    const std::string asked = settings.outputname.text;
    const Decision decision = confirmtree(settings, existing);
    if (!decision.go) {
      if (startfd >= 0) close(startfd);
      return exitstatus(Failure::kRequest);
    }
    settings.outputname = decision.outputname.c_str();
    settings.overwrite = decision.consent ? 1 : 0;
    if (std::strchr(settings.outputname.text, '/') != nullptr) {
      if (startfd >= 0) close(startfd);
      reportprogram("\"", named(settings.outputname.text),
                    "\": a page name in every directory has no '/'\n");
      return exitstatus(Failure::kRequest);
    }
    if (asked != settings.outputname.text) {
      // Another page name: another cache (its options differ), looked at anew.
      runcache = nullptr;
      owncache.reset();
      searching = searchfor();
      lookaround();
    } else if (!looked) {
      lookaround();
    }
  }
  if (startfd >= 0) close(startfd);
  RunCache& cache = *runcache;
  // A watch keeps a modern tree's index for updates: a pass over some folders replaces theirs
  // in it; without one kept (or after a change it could not take in place), every folder is
  // read and the index made whole.
  const std::vector<std::string>* only = pass != nullptr ? pass->only : nullptr;
  std::unique_ptr<SearchIndex> ownsearch;
  auto wholeindex = [&]() {
    ownsearch = std::make_unique<SearchIndex>(readjobs(settings));
    if (state != nullptr) ownsearch->keepforupdates();
  };
  if (searching != nullptr && state != nullptr && state->search != nullptr && only != nullptr) {
    searching = state->search.get();
  } else if (searching != nullptr) {
    only = nullptr;
    wholeindex();
    searching = ownsearch.get();
  }
  std::vector<std::string> paths;  // of the folders with a page, sorted
  if (state != nullptr) {
    for (size_t index : pages) paths.push_back(index == 0 ? std::string() : treepath(dirs, index));
    std::sort(paths.begin(), paths.end());
  }
  if (searching != nullptr && ownsearch == nullptr) {
    // Folders gone since the last pass leave the index.
    for (const std::string& path : state->folders) {
      if (!std::binary_search(paths.begin(), paths.end(), path)) searching->removefolder(path);
    }
  }
  PageBatch batch(settings.overwrite != 0, readjobs(settings));
  bool unread = false;
  std::string kept;  // the folders whose pages were left as they were, for the index's note
  // Writes the pages of the folders in only (every one when null); returns the run's status
  // when a failure ends it, else -1.
  auto writepages = [&](const std::vector<std::string>* only) {
  // The directories whose pages are written, in walk order; the others keep their cache entries.
  std::vector<size_t> order;
  for (size_t index : pages) {
    // A folder not to be looked at in this pass, or whose page's inputs are as recorded, keeps
    // its page and its cache entries as they are.
    const bool skip = looks[index].skip && cache.lookups() != nullptr;
    if (skip || (only != nullptr &&
                 !std::binary_search(only->begin(), only->end(),
                                     index == 0 ? std::string() : treepath(dirs, index)))) {
      cache.carry(incache[index]);
      continue;
    }
    order.push_back(index);
  }
  int ended = -1;  // the exit status of a failure that ends the run
  // A modern start page counts the whole tree's redirect pages, so it is written last.
  HeldStart start;
  HeldStart* const holding = searching != nullptr ? &start : nullptr;
  // Takes in what the page of a directory came to; false when the run ends there.
  auto handled = [&](const Status& status) {
    if (status.ok()) return true;
    if (!thisdirectoryonly(status)) {
      // The pages written before the one that ends the run still go in place.
      batch.flush();
      ended = finish(status);
      return false;
    }
    reportline(status.message);
    // A document that could not be read ends the run with its status, once the others are done.
    if (status.kind == Failure::kDocument) {
      unread = true;
    } else {
      ++failures;
    }
    return true;
  };
  // Writes the page of directory index; false when the run ends there.
  auto writeone = [&](size_t index, DirRead* pooled) {
    bool keptnow = false;
    Status status = writedirpage(settings, dirs, index, incache[index], handles, batch, searching,
                                 &keptnow, cache, done, pagenames, pooled, holding,
                                 looks[index].inputs);
    if (keptnow) kept += (kept.empty() ? "" : ", ") + messagetext(treepath(dirs, index));
    return handled(status);
  };
  if (readjobs(settings) <= 1 || treelookahead(readjobs(settings)) == 0) {
    // One thread reads each directory in its turn, reporting each document as it is read (or,
    // under a tight limit of open files, the directory's own threads, as in a single run).
    for (size_t index : order) {
      if (!writeone(index, nullptr)) break;
    }
  } else if (!order.empty()) {
    // One pool reads the whole tree, a few directories ahead of the page being written, each
    // directory once its page name is found plain; one whose name is not, or that cannot be
    // opened now, is read in its turn as before, so that its check reports in order.
    ReadOptions options;
    options.jobs = readjobs(settings);
    options.cache = cache.lookups();
    options.bodies = showsbodies(settings);
    auto admit = [&](size_t k, TreeDirRead& dir) {
      const size_t index = order[k];
      dir.dirfd = handles.open(index);
      if (dir.dirfd < 0 || !PageFile::plaintreepage(dir.dirfd, pagenames[index])) return false;
      dir.names = &dirs[index].names;
      dir.cachedir = incache[index];
      const std::string shown =
          fromstartpath(index == 0 ? "." : treepath(dirs, index) + "/");
      dir.prefix = shown == "." ? "" : shown;
      return true;
    };
    readtree(order.size(), options, admit,
             [&](size_t k, DirRead* read) { return writeone(order[k], read); });
  }
  if (ended < 0 && start.held) {
    start.listing.treeredirects = start.listing.redirects + start.redirects;
    const std::string& pagename = pagenames[0];
    handled(writelisting(settings, start.listing, handles.borrow(0), pagename, pagename, batch,
                         done, 0, std::string(), std::string(), start.opened, cache, start.list,
                         0, CacheKey{}));
  }
  return ended;
  };
  int ended = writepages(only);
  if (ended >= 0) return ended;
  // The pages in place first: a kept index takes their documents in after them.
  failures += batch.flush();
  if (searching != nullptr && ownsearch == nullptr && !searching->updatable()) {
    // A change the kept index cannot take in place: every folder again (the pages just written
    // are as they are now), into an index made whole.
    state->search.reset();
    wholeindex();
    searching = ownsearch.get();
    cache.nextpass();
    kept.clear();
    ended = writepages(nullptr);
    if (ended >= 0) return ended;
  }
  failures += batch.flush();
  if (searching != nullptr) {
    if (writesearchfile(*searching, progname, settings.nocache != 0) != 0) {
      ++failures;
      // What the files hold is not known now: the next pass makes the index whole.
      if (state != nullptr) state->search.reset();
    } else {
      if (!kept.empty()) {
        report(kSearchIndexName, ": keeps the documents of the pages left as they were, as they "
               "read now: ", kept, "\n");
      }
      if (state != nullptr && ownsearch != nullptr) state->search = std::move(ownsearch);
    }
    if (state != nullptr) state->folders = std::move(paths);
  }
  // Last, once every output is in place: a run that ends before leaves the old cache, whose
  // entries the documents still match or not, as they did. A watch writes its cache itself,
  // once it is quiet, after its first run.
  // A cache that cannot be written (or made durable) fails the run as any other file would.
  if (owncache != nullptr && cache.write() != 0) ++failures;
  if (state != nullptr && owncache != nullptr) {
    // The watch writes it later, from the current directory (the tree's start).
    owncache->settop(AT_FDCWD);
    state->cache = std::move(owncache);
  }
  if (state != nullptr) state->dirs = std::move(dirs);
  if (unread) return exitstatus(Failure::kDocument);
  return failures != 0 ? exitstatus(Failure::kOutput) : 0;
}

}  // namespace brindlemap
