// Tree walk: a depth-first descent on directory descriptors (openat), so that no path is looked
// up from the start again and a renamed or replaced parent cannot send the walk elsewhere.
#include "collect/treewalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "text/messagetext.h"

namespace brindlemap {

namespace {

struct Walk {
  const NamePatterns& patterns;
  int maxdepth;
  int failures = 0;
  std::vector<TreeDir> dirs;
  std::set<std::pair<dev_t, ino_t>> seen;
};

void reportfailure(Walk& walk, const std::string& path, int error) {
  std::fprintf(stderr, "%s: %s\n", messagetext(path).c_str(), std::strerror(error));
  ++walk.failures;
}

// Lists the open directory fd (taking it over) as dirs[index], then walks its subdirectories.
// Returns whether documents were found here or below.
bool walkdir(Walk& walk, size_t index, int fd) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    reportfailure(walk, walk.dirs[index].path, errno);
    close(fd);
    return false;
  }
  std::vector<std::string> names, subnames;
  const bool descend = walk.maxdepth < 0 || walk.dirs[index].depth < size_t(walk.maxdepth);
  for (;;) {
    errno = 0;
    const dirent* found = readdir(dir);
    if (found == nullptr) break;
    const char* name = found->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = found->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
      if (descend && name[0] != '.') subnames.emplace_back(name);
    } else if (walk.patterns.matches(name)) {
      names.emplace_back(name);
    }
  }
  const int error = errno;
  if (error != 0) {
    reportfailure(walk, walk.dirs[index].path, error);
    closedir(dir);
    return false;
  }
  auto bytes = [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  };
  std::sort(names.begin(), names.end(), bytes);
  std::sort(subnames.begin(), subnames.end(), bytes);
  walk.dirs[index].listed = true;
  bool found = !names.empty();
  walk.dirs[index].names = std::move(names);

  for (const std::string& subname : subnames) {
    const TreeDir& here = walk.dirs[index];
    TreeDir sub;
    sub.path = here.path == "." ? subname : here.path + "/" + subname;
    sub.name = subname;
    sub.parent = index;
    sub.depth = here.depth + 1;
    // O_NOFOLLOW: a name listed as a directory may have been replaced by a link since.
    int subfd = openat(dirfd(dir), subname.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (subfd < 0) {
      if (errno == ELOOP || errno == ENOTDIR) continue;  // no longer a directory
      walk.dirs.push_back(std::move(sub));
      reportfailure(walk, walk.dirs.back().path, errno);
      continue;
    }
    if (fstat(subfd, &st) != 0 || !walk.seen.insert({st.st_dev, st.st_ino}).second) {
      close(subfd);
      continue;
    }
    size_t subindex = walk.dirs.size();
    walk.dirs.push_back(std::move(sub));
    if (walkdir(walk, subindex, subfd)) {
      walk.dirs[index].subdirs.push_back(subindex);
      found = true;
    }
  }
  closedir(dir);
  walk.dirs[index].hasdocuments = found;
  return found;
}

}  // namespace

std::vector<TreeDir> walktree(const char* start, int maxdepth, const NamePatterns& patterns,
                              int& failures) {
  Walk walk{patterns, maxdepth, 0, {}, {}};
  TreeDir root;
  root.path = start;
  root.name = start;
  walk.dirs.push_back(std::move(root));
  int fd = open(start, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0) {
    reportfailure(walk, start, errno);
  } else if (fstat(fd, &st) != 0) {
    reportfailure(walk, start, errno);
    close(fd);
  } else {
    walk.seen.insert({st.st_dev, st.st_ino});
    walkdir(walk, 0, fd);
  }
  failures = walk.failures;
  return std::move(walk.dirs);
}

}  // namespace brindlemap
