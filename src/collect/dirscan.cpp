// Directory scan: lists the current directory's "*.html" names and fills each entry from its
// document's title and meta pairs.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/metascan.h"
#include "driver/settings.h"

namespace {

// Shell globbing of "*.html" on this platform, with the suffix in any letter case: a leading
// dot is never matched by the star.
bool htmlname(const char* name) {
  size_t n = std::strlen(name);
  return n > 5 && name[0] != '.' && meta_name_equals(name + n - 5, ".html");
}

void reportlisting(int error) {
  std::fprintf(stderr, "*.html: %s\n", std::strerror(error));
}

// The content of the first stored pair with this name, or "" when there is none.
const char* pairnamed(const MetaInfo* info, const char* name) {
  for (int32_t i = 0; i < info->count; ++i) {
    if (meta_name_equals(info->pairs[i]->name, name)) return info->pairs[i]->content;
  }
  return "";
}

}  // namespace

int FileList::load() {
  scan();
  for (FileEntry* entry = first; entry != nullptr; entry = entry->next) {
    scanname.assign(entry->filename);
    scanmeta = meta_scan_file(scanname.text);
    if (scanmeta != nullptr) {
      entry->title.assign(scanmeta->title != nullptr ? scanmeta->title : "");
      entry->description.assign(pairnamed(scanmeta, "description"));
      entry->category.assign(pairnamed(scanmeta, "category"));
      entry->author.assign(pairnamed(scanmeta, "author"));
      entry->date.assign(pairnamed(scanmeta, "date"));
      meta_info_free(scanmeta);
      scanmeta = nullptr;
    }
    if (settings.verbose) std::fputc('.', stderr);
  }
  return 0;
}

int FileList::scan() {
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    reportlisting(errno);
    return 0;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(dir);
    if (found == nullptr) break;
    if (htmlname(found->d_name)) names.emplace_back(found->d_name);
  }
  int error = errno;
  closedir(dir);
  if (error == 0 && names.empty()) error = ENOENT;
  if (error != 0) {
    reportlisting(error);
    return 0;
  }
  // The listing order of this platform is ascending byte order, as strcmp compares.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  });
  for (const std::string& name : names) {
    if (add() != -1) last->filename.assign(name.c_str());
  }
  return 0;
}
