// Link chains: the file a page for an output name replaces, found by following the symbolic
// links at that name one at a time.
#pragma once

#include <sys/stat.h>

#include <string>

#include "text/status.h"

namespace brindlemap {

// A symbolic link at the output name is kept: its chain is followed to the end, and the file
// found there (created when the chain dangles) is the one replaced, with its temporary file and
// backup in its own directory. Each link of the chain is followed only when it belongs to the
// running user or to the owner of the directory it sits in (the rule the kernel applies to links
// in shared sticky directories), and the directory part of each link's target is looked up by
// the kernel (openat), never by hand; at most 40 links, the kernel's own limit.

// The end of the chain at an output name.
struct ChainEnd {
  int dirfd = -1;       // the directory of the file to replace; the caller's to close
  std::string name;     // that file's name in dirfd
  std::string shown;    // its path in reports (the links resolved)
  bool exists = false;  // something that is not a link is there; st describes it
  struct stat st = {};
};

// Whether the symbolic link at the output name itself may be followed (as above). Returns ok,
// or a failure of kind kOutput after reporting it; ok also when there is no link there.
Status checkoutputlink(const char* outputname);

// Follows the chain at outputname into end (templeaf: the temporary file's name, for the report
// that the directory to create it in is missing). Returns ok (end.dirfd open), or a failure of kind
// kOutput after reporting it: the directory is missing or cannot be opened, a link may not be
// followed, the chain is too long, or it ends at a directory name ("", ".", "..").
Status followchain(const char* outputname, const std::string& templeaf, ChainEnd& end);

// The path of the file a page for outputname replaces, as followchain finds it, for naming files
// that go beside it: outputname itself, or the end of the chain of symbolic links that starts
// there. Returns false with errno set when the chain loops.
bool resolveoutput(const std::string& outputname, std::string& target);

}  // namespace brindlemap
