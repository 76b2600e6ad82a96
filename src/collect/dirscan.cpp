// Directory scan: lists a directory's document names and fills each entry from its document's
// title, meta pairs and file status.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "collect/namepattern.h"

namespace brindlemap {

namespace {

void reportlisting(const NamePatterns& patterns, int error) {
  std::fprintf(stderr, "%s: %s\n", patterns.label().c_str(), std::strerror(error));
}

// The content of the first stored pair with this name, or "" when there is none.
const char* pairnamed(const MetaInfo* info, const char* name) {
  for (int32_t i = 0; i < info->count; ++i) {
    if (metanameequals(info->pairs[i]->name, name)) return info->pairs[i]->content;
  }
  return "";
}

bool iscurrent(const char* directory) {
  return std::strcmp(directory, ".") == 0;
}

}  // namespace

Status FileList::readentry(FileEntry& entry, const char* directory, MetaScanner& scanner) {
  // Names in the current directory are opened (and reported) as listed.
  std::string path;
  if (!iscurrent(directory)) path = std::string(directory) + "/";
  path += entry.filename.text;
  Status status;
  MetaInfo* info = scanner.scanfile(path.c_str(), status);
  if (info != nullptr) {
    entry.title.assign(info->title != nullptr ? info->title : "");
    entry.description.assign(pairnamed(info, "description"));
    entry.category.assign(pairnamed(info, "category"));
    entry.author.assign(pairnamed(info, "author"));
    entry.date.assign(pairnamed(info, "date"));
    entry.size = info->size;
    entry.mtime = info->mtime;
    freemetainfo(info);
  }
  return status;
}

Status FileList::load(MetaScanner& scanner, const char* directory, bool verbose,
                      const NamePatterns& patterns) {
  scan(directory, patterns);
  for (FileEntry* entry = first; entry != nullptr; entry = entry->next) {
    Status status = readentry(*entry, directory, scanner);
    if (!status.ok()) return status;
    if (verbose) std::fputc('.', stderr);
  }
  return Status{};
}

void FileList::scan(const char* directory, const NamePatterns& patterns) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) {
    reportlisting(patterns, errno);
    return;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(dir);
    if (found == nullptr) break;
    if (patterns.matches(found->d_name)) names.emplace_back(found->d_name);
  }
  int error = errno;
  closedir(dir);
  if (error == 0 && names.empty()) error = ENOENT;
  if (error != 0) {
    reportlisting(patterns, error);
    return;
  }
  // The listing order of this platform is ascending byte order, as strcmp compares.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  });
  addnames(names);
}

void FileList::addnames(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (add() != -1) last->filename.assign(name.c_str());
  }
}

}  // namespace brindlemap
