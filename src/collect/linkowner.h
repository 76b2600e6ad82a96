// Symbolic links of other users: whether one may be followed, and the chain of a document's
// links followed one link at a time under that rule.
#pragma once

#include <sys/stat.h>

#include <string>

namespace brindlemap {

// Whether the symbolic link whose status is link, found in the directory dirfd, may be
// followed: it belongs to the running user or to the directory's owner (the rule the kernel
// applies to links in shared sticky directories). Anything else could make a privileged run
// read or write where only the link's owner chose.
bool mayfollow(int dirfd, const struct stat& link);

// How the chain of links at a name ended.
enum class LinkChain {
  kEnd,      // at a name that is not a link (or is absent): the LinkEnd names it
  kForeign,  // at a link that mayfollow() refuses, or past links of two other users
  kFailed,   // a link could not be read, or a directory on the way opened (error says why)
};

// Where a chain of links ended.
struct LinkEnd {
  int dirfd = -1;     // the directory of the chain's end (the caller closes it)
  std::string leaf;   // its last part there
  // Set when a link of another user (in that user's own directory) was followed: the file at
  // the end is that user's choice, and is to be read only when it is that user's file too.
  bool vouched = false;
  uid_t owner = 0;    // that user, when vouched
};

// Follows the chain of symbolic links that starts at name in dirfd (the caller's, or AT_FDCWD),
// one link at a time: each link is checked by mayfollow() against the directory it sits in, and
// the directory part of its target is looked up by the kernel (openat). On kEnd, end names the
// chain's end, which is to be opened with O_NOFOLLOW (and the chain followed again from the
// start should it have become a link meanwhile). On kFailed, error holds the errno (ELOOP past
// 40 links).
LinkChain followlinks(int dirfd, const char* name, LinkEnd& end, int& error);

}  // namespace brindlemap
