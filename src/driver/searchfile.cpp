// Writing a tree's search index into its start directory.
#include "driver/searchfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/pagefile.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// True when the file at name may be replaced: there is none, or it is an index this program
// wrote (a regular file that begins with the mark).
bool replaceable(const char* name, int& error) {
  struct stat st;
  if (lstat(name, &st) != 0) {
    error = errno == ENOENT ? 0 : errno;
    return errno == ENOENT;
  }
  error = EEXIST;
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char head[sizeof kSearchIndexMark - 1];
  const ssize_t n = read(fd, head, sizeof head);
  close(fd);
  return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kSearchIndexMark, sizeof head) == 0;
}

// Removes what a killed run of an earlier version left: its index written under a name of
// mkstemp's ("search-index.js.XXXXXX"), a regular file of the running user that begins with the
// mark. Called while the page file holds the directory's lock.
void removeleftovers() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  const std::string prefix = std::string(kSearchIndexName) + ".";
  while (const dirent* found = readdir(dir)) {
    const std::string name = found->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    int error = 0;
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        replaceable(name.c_str(), error) && error == EEXIST) {
      stale.push_back(name);
    }
  }
  closedir(dir);
  for (const std::string& name : stale) unlink(name.c_str());
}

}  // namespace

int writesearchfile(const SearchIndex& index, const char* progname) {
  int error = 0;
  if (!replaceable(kSearchIndexName, error)) {
    if (error == EEXIST) {
      reportformat("%s: %s: not replaced: it is not a search index this program wrote\n",
                   progname, kSearchIndexName);
    } else {
      reportformat("%s: %s: %s\n", progname, kSearchIndexName, std::strerror(error));
    }
    return 1;
  }
  // Through a page file, as every file the program writes: a temporary name the ending signals
  // remove, made durable, renamed into place, its directory made durable.
  const int startfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (startfd < 0) {
    reportformat("%s: %s: %s\n", progname, kSearchIndexName, std::strerror(errno));
    return 1;
  }
  PageFile page;
  Status opened = page.open(startfd, kSearchIndexName, kSearchIndexName);
  close(startfd);
  if (!opened.ok()) {
    reportline(opened.message);
    return 1;
  }
  removeleftovers();
  page.withoutbackup();
  index.write(page.stream());
  Status committed = page.commit(true);
  if (!committed.ok()) {
    reportline(committed.message);
    return 1;
  }
  return 0;
}

}  // namespace brindlemap
