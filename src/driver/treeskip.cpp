// Folders whose pages need not be made: the digest of their inputs against the cache's record.
#include "driver/treeskip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>
#include <system_error>
#include <string_view>
#include <thread>

#include "driver/original.h"
#include "output/pagewriter.h"
#include "text/identity.h"

namespace brindlemap {

namespace {

void add(std::string& out, std::string_view text) {
  const uint64_t n = text.size();
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out.append(text);
}

void addnumber(std::string& out, uint64_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }

void addkey(std::string& out, const CacheKey& k) {
  for (uint64_t n : {k.device, k.inode, k.size, static_cast<uint64_t>(k.mtime.tv_sec),
                     static_cast<uint64_t>(k.mtime.tv_nsec), static_cast<uint64_t>(k.ctime.tv_sec),
                     static_cast<uint64_t>(k.ctime.tv_nsec)}) {
    addnumber(out, n);
  }
}

// Every option a page shows the effect of, and what else of the run's surroundings it depends
// on (the program's version, the time zone its dates are shown in). The fields are bound by
// position: a field added to Settings stops this from compiling until it is placed here, among
// what a page shows or what it does not.
uint64_t pageoptions(const Settings& s) {
  const auto& [pagetitle, ignorename, templatename, styleurl, outputname, verbose, quiet,
               overwrite, tostdout, usemeta, showdate, liststyle, customstyle, sortkey, sortdir,
               usetemplate, ignoreold, showurl, usestyle, sortpage, filter, directory, baseurl,
               recursive, depth, patterns, modern, lang, charset, escapetext, fulltitles, natural,
               listredirects, itemstyle, itemmarkup, useitemstyle, format, formats, outputnamed,
               author, limit, jobs, nocache, watch, generated] = s;
  // What the page does not show: the trace, the answers, where it runs, how fast, the watch.
  (void)verbose, (void)quiet, (void)overwrite, (void)tostdout, (void)directory, (void)recursive,
      (void)jobs, (void)nocache, (void)watch;
  std::string out(kVersionLine);
  for (const SString* t : {&pagetitle, &ignorename, &templatename, &styleurl, &outputname,
                           &baseurl, &lang, &charset, &itemstyle, &itemmarkup, &author,
                           &filter.text}) {
    add(out, t->text);
  }
  for (uint64_t n : {uint64_t{usemeta}, uint64_t{showdate}, uint64_t(liststyle),
                     uint64_t(sortkey), uint64_t(uint32_t(sortdir)), uint64_t{usetemplate},
                     uint64_t{ignoreold}, uint64_t{showurl}, uint64_t{usestyle},
                     uint64_t{sortpage}, uint64_t(filter.key), uint64_t{filter.exclude},
                     uint64_t(uint32_t(depth)), uint64_t{modern}, uint64_t{escapetext},
                     uint64_t{fulltitles}, uint64_t{natural}, uint64_t{listredirects},
                     uint64_t{useitemstyle}, uint64_t(format), uint64_t{outputnamed},
                     uint64_t(uint32_t(limit))}) {
    addnumber(out, n);
  }
  for (OutputFormat f : formats) addnumber(out, uint64_t(f));
  out.append(reinterpret_cast<const char*>(&customstyle), sizeof customstyle);
  for (const auto* list : {&patterns.include, &patterns.exclude, &patterns.own}) {
    addnumber(out, list->size());
    for (const std::string& p : *list) add(out, p);
  }
  // The generation date, shown to the second: a page that shows it differs every second.
  if (showdate) add(out, datestamp(generated));
  const char* zone = std::getenv("TZ");
  add(out, zone != nullptr ? zone : "(none)");
  tzset();
  addnumber(out, static_cast<uint64_t>(timezone));
  addnumber(out, static_cast<uint64_t>(daylight));
  return cachedigest(out);
}

// How a file's status enters the digest; false when the folder cannot be trusted because of it.
enum class Kind : uint64_t { kAbsent = 1, kPlain = 2 };

bool statat(int dirfd, const std::string& name, struct stat& st) {
  return fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The folder's inputs, or 0. Its handle dirfd. The page's key, when it is a plain file, in
// *pagekey.
uint64_t folderinputs(uint64_t options, const Settings& settings, const std::vector<TreeDir>& dirs,
                      size_t index, const std::vector<std::string>& pagenames,
                      const std::string& incache, int dirfd, const struct timespec& tick,
                      CacheKey& pagekey) {
  const TreeDir& dir = dirs[index];
  const std::string& pagename = pagenames[index];
  std::string out;
  addnumber(out, options);
  addnumber(out, index == 0 ? 0 : 1);
  // The folder's place: its path (as its name in the cache stands for it), its page's name, its
  // neighbours' names and pages.
  add(out, incache);
  add(out, pagename);
  if (index != 0) add(out, pagenames[dir.parent]);
  addnumber(out, dir.subdirs.size());
  for (size_t sub : dir.subdirs) {
    add(out, dirs[sub].name);
    add(out, pagenames[sub]);
  }
  // The page, its backup and kept original: present or not (their own status changes with
  // each write, and a page's bytes are made from the others).
  struct stat page {};
  bool haspage = false;
  for (const std::string& name : {pagename, pagename + ".bak", originalname(pagename)}) {
    struct stat st;
    if (!statat(dirfd, name, st)) {
      if (errno != ENOENT) return 0;
      addnumber(out, uint64_t(Kind::kAbsent));
      continue;
    }
    if (!S_ISREG(st.st_mode)) return 0;
    addnumber(out, uint64_t(Kind::kPlain));
    if (name == pagename) {
      page = st;
      haspage = true;
      pagekey = cachekey(st);
    }
  }
  addnumber(out, dir.names.size());
  (void)settings;
  for (const std::string& name : dir.names) {
    add(out, name);
    if (name == pagename) continue;
    struct stat st;
    if (!statat(dirfd, name, st) || !S_ISREG(st.st_mode)) return 0;
    const CacheKey key = cachekey(st);
    if (racykey(key, tick)) return 0;
    addkey(out, key);
    // A document that is the page itself (a link to it) is left out of its listing.
    addnumber(out, haspage && st.st_dev == page.st_dev && st.st_ino == page.st_ino ? 1 : 0);
  }
  const uint64_t digest = cachedigest(out);
  return digest == 0 ? 1 : digest;
}

}  // namespace

bool canskipfolders(const Settings& settings, bool searching) {
  return !searching && settings.verbose == 0 && settings.usetemplate == 0 &&
         settings.nocache == 0;
}

CacheKey pagekey(int dirfd, const std::string& name, const struct timespec& tick) {
  struct stat st;
  if (!statat(dirfd, name, st) || !S_ISREG(st.st_mode)) return {};
  const CacheKey key = cachekey(st);
  return racykey(key, tick) ? CacheKey{} : key;
}

std::vector<FolderLook> lookatfolders(const Settings& settings, const std::vector<TreeDir>& dirs,
                                      const std::vector<size_t>& pages,
                                      const std::vector<std::string>& pagenames,
                                      const std::vector<std::string>& incache, int startfd,
                                      const RunCache& cache, int jobs) {
  std::vector<FolderLook> looks(dirs.size());
  if (startfd < 0) return looks;
  const uint64_t options = pageoptions(settings);
  const struct timespec now = cache.tick();
  std::atomic<size_t> next{0};
  std::atomic<bool> nomemory{false};
  // Each thread takes runs of folders in walk order and opens them through handles of its own,
  // so that a folder costs about one openat, not one per level (a tree thousands of levels deep
  // would otherwise cost the square of its depth).
  constexpr size_t kRun = 16;
  auto lookat = [&](TreeHandles& handles, size_t k) {
    const size_t index = pages[k];
    const int dirfd = handles.borrow(index);
    if (dirfd < 0) return;
    const CacheFolder* old = cache.folder(incache[index]);
    // A folder is judged racy against the tick its entries were read under, its record
    // made for the next run against this run's.
    FolderLook& look = looks[index];
    CacheKey page;
    look.inputs =
        folderinputs(options, settings, dirs, index, pagenames, incache[index], dirfd, now, page);
    // The page's status as looked at before its documents: one changed since is found by
    // the next run.
    look.skip = old != nullptr && look.inputs != 0 && old->inputs == look.inputs &&
                !old->page.empty() && page == old->page;
  };
  auto look = [&] {
    TreeHandles handles(startfd, dirs);
    for (;;) {
      const size_t first = next.fetch_add(kRun);
      if (first >= pages.size()) return;
      for (size_t k = first; k < std::min(first + kRun, pages.size()); ++k) lookat(handles, k);
    }
  };
  auto work = [&] {
    try {
      look();
    } catch (const std::bad_alloc&) {
      // Ends the run on the calling thread, once the helpers have stopped.
      nomemory = true;
      next = pages.size();
    }
  };
  // Threads beyond what the descriptors allow would only fail to open their folders, and
  // leave nothing for the rest of the run.
  const size_t threads = treehandlesets(
      std::min<size_t>(static_cast<size_t>(std::max(jobs, 1)), (pages.size() + 15) / 16), 32);
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads);
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers, or none: the calling thread looks at what is left.
  } catch (const std::bad_alloc&) {
    nomemory = true;
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (nomemory) throw std::bad_alloc();
  return looks;
}

}  // namespace brindlemap
