// The run of one directory: its documents read, ordered and written as a page. The single run
// is this applied to the start directory; a tree run applies it to each directory of the walk.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/readcache.h"
#include "driver/settings.h"
#include "output/href.h"
#include "output/listing.h"
#include "output/writer.h"
#include "text/status.h"

namespace brindlemap {

class PageBatch;

// The run's exit status for a failure of this kind: 0 for none, 2 when a document could not
// be read or memory ran out (a page would say what is not so), 1 for any other.
int exitstatus(Failure kind);

// The run's exit status when the command line ends it: 0 after help or the version, as for a
// request refused otherwise.
int exitstatus(Parsed parsed);

// Ends the run on a failure: writes its message (text/report.h) and returns its exit status.
int finish(const Status& status);

// The threads the settings ask documents to be read on (-j, else the default).
int readjobs(const Settings& settings);

// Whether the run's outputs show what a document's body says: the modern page (and its search),
// every listing; the classic page and a template show the head's texts alone, so their reading
// skips the body.
bool showsbodies(const Settings& settings);

// Appends to list the documents names of the directory dirfd (the caller's handle), read on
// readjobs(settings) threads; prefix (the directory's path from the start and '/', or "") goes
// before each name in reports. Returns the failure of the first document that ends the run.
// With a cache, documents it trusts are taken from it (cachedir: the directory's name in the
// cache, "" for its top); opened, when given, is set to the documents opened.
Status readdirectory(const Settings& settings, int dirfd, const std::vector<std::string>& names,
                     const std::string& prefix, FileList& list, const ReadCache* cache = nullptr,
                     const std::string& cachedir = std::string(), size_t* opened = nullptr);

// The built-in page takes its order from the command line (a template's list tags choose
// their own).
void preparebuiltinpage(const Settings& settings, FileList& list);

// Whether a page of someone else's kept as .orig is said: -q silences it, unless -v asks for
// every detail.
bool tellkept(const Settings& settings);

// Which documents an output of format at outputname (null: standard output) shows and how it
// links them (links), from the settings.
Selection listselection(const Settings& settings, OutputFormat format, const char* outputname,
                        const LinkBase& links);

// Records in selection which file name in dirfd (AT_FDCWD: the current directory) is, by device
// and inode, so that the listing leaves that file out under any name; nothing when there is
// none yet. flags as fstatat's: AT_SYMLINK_NOFOLLOW for a tree page, whose links are refused.
void identifyoutput(int dirfd, const char* name, int flags, Selection& selection);

// What a page file is filled with: a writer called with the target (its flushlines set for
// the file) and the file's stream.
using PageFill = std::function<Status(const WriteTarget& target, FILE* page)>;

// Writes what fill makes to a page file for the page name (no '/') in the directory dirfd (a
// tree page: nothing at that name is followed, see PageFile), named shown in reports, keeping a
// page of someone else's there as its .orig copy when keeporig (said when tell); consent is the
// user's to replace what is there. Returns ok once the page is in place; the writer's failure
// (not reported yet); or a failure of kind kOutput, already reported, when the page file could
// not be opened, kept or put in place.
// With a batch, the written page is handed to it (which then has the consent) and ok means that
// neither this page nor one the batch put in place meanwhile failed. With keepsame the output
// is made in memory first, and a file of ours at name that already holds exactly those bytes is
// left untouched (no write, no rename, no backup; ok), and rewritten, when given, set false.
Status writepagefile(const PageFill& fill, bool tell, int dirfd,
                     const char* name, const std::string& shown, bool consent, bool keeporig,
                     PageBatch* batch = nullptr, bool keepsame = false,
                     bool* rewritten = nullptr);

}  // namespace brindlemap
