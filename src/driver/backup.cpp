// The backup step: a second name (or a copy) staged, then renamed over NAME.bak.
#include "driver/backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/filecopy.h"
#include "driver/tempnames.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

void reporterror(const std::string& name, int error) {
  reportformat("%s: %s\n", messagepath(name).c_str(), std::strerror(error));
}

// Whether a failed link() means that this file system cannot give the file a second name, so
// that a copy has to stand in for it.
bool nohardlinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

}  // namespace

Status makebackup(int dirfd, const std::string& name, const std::string& shown) {
  const Status failed = Status::failure(Failure::kOutput, "");
  const std::string backup = name + ".bak";
  const std::string backupshown = shown + ".bak";
  if (unlinkat(dirfd, kStagingName, 0) != 0 && errno != ENOENT) {
    reporterror(sibling(shown, kStagingName), errno);
    return failed;
  }
  // linkat without AT_SYMLINK_FOLLOW: a name swapped for a link meanwhile gets only the link as
  // its backup, never a second name of what it points to.
  if (linkat(dirfd, name.c_str(), dirfd, kStagingName, 0) != 0) {
    int error = errno;
    if (!nohardlinks(error) || !copyfile(dirfd, name.c_str(), kStagingName)) {
      reporterror(backupshown, nohardlinks(error) ? errno : error);
      return failed;
    }
  }
  if (renameat(dirfd, kStagingName, dirfd, backup.c_str()) != 0) {
    int error = errno;
    unlinkat(dirfd, kStagingName, 0);
    reporterror(backupshown, error);
    return failed;
  }
  // Where NAME.bak already was the page itself (a run killed between its two renames leaves
  // them one file), the rename does nothing and leaves the staging name: it goes here, NAME.bak
  // keeping the same file.
  unlinkat(dirfd, kStagingName, 0);
  return Status{};
}

int renamenoreplace(int dirfd, const char* from, const char* to) {
  if (renameat2(dirfd, from, dirfd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (linkat(dirfd, from, dirfd, to, 0) != 0) return -1;
  unlinkat(dirfd, from, 0);
  return 0;
}

}  // namespace brindlemap
