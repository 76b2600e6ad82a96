// Directory scan: lists a directory's document names and fills each entry from its document's
// title, meta pairs and file status.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/listing.h"
#include "collect/metascan.h"
#include "collect/namepattern.h"
#include "text/messagetext.h"

namespace brindlemap {

std::string listingmessage(const NamePatterns& patterns, int error) {
  return messagetext(patterns.label()) + ": " + std::strerror(error) + "\n";
}

namespace {

// Gives the entry's field its own copy of text (the record's, may be null); a long text moves
// into the field without a second copy.
void keep(SString& field, MetaScanner& scanner, const char* text) {
  if (text == nullptr) return;
  char* owned = scanner.taketext(text);
  if (owned == nullptr) throw std::bad_alloc();
  field.adopt(owned);
}

// The content of the first stored pair with this name, or null when there is none.
const char* pairnamed(const MetaInfo* info, const char* name) {
  for (int32_t i = 0; i < info->count; ++i) {
    if (metanameequals(info->pairs[i]->name, name)) return info->pairs[i]->content;
  }
  return nullptr;
}

bool iscurrent(const char* directory) {
  return std::strcmp(directory, ".") == 0;
}

}  // namespace

Status readentry(FileEntry& entry, const char* directory, MetaScanner& scanner) {
  // Names in the current directory are opened (and reported) as listed.
  std::string path;
  if (!iscurrent(directory)) path = std::string(directory) + "/";
  path += entry.filename.text;
  Status status;
  const MetaInfo* info = scanner.scanfile(path.c_str(), status);
  if (info != nullptr) {
    keep(entry.title, scanner, info->title);
    keep(entry.description, scanner, pairnamed(info, "description"));
    keep(entry.category, scanner, pairnamed(info, "category"));
    keep(entry.author, scanner, pairnamed(info, "author"));
    keep(entry.date, scanner, pairnamed(info, "date"));
    entry.size = info->size;
    entry.mtime = info->mtime;
    entry.device = info->device;
    entry.inode = info->inode;
  }
  return status;
}

Status FileList::load(MetaScanner& scanner, const char* directory, bool verbose,
                      const NamePatterns& patterns) {
  Status listed = scan(directory, patterns);
  if (!listed.ok()) return listed;
  for (FileEntry& entry : entries_) {
    Status status = readentry(entry, directory, scanner);
    if (!status.ok()) return status;
    if (verbose) std::fputc('.', stderr);
  }
  return Status{};
}

// A listing that fails, at the start or part-way, must not pass for an empty or shorter one:
// the page would drop documents that are there. Memory that runs out ends the run as anywhere.
Status FileList::scan(const char* directory, const NamePatterns& patterns) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) {
    int error = errno;
    if (error == ENOMEM) throw std::bad_alloc();
    return Status::failure(1, listingmessage(patterns, error));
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
  if (error == ENOMEM) throw std::bad_alloc();
  if (error != 0) return Status::failure(1, listingmessage(patterns, error));
  if (names.empty()) {
    std::fputs(listingmessage(patterns, ENOENT).c_str(), stderr);
    return Status{};
  }
  // The listing order of this platform is ascending byte order, as strcmp compares.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  });
  addnames(names);
  return Status{};
}

void FileList::addnames(const std::vector<std::string>& names) {
  entries_.reserve(entries_.size() + names.size());
  for (const std::string& name : names) add().filename.assign(name.c_str());
}

}  // namespace brindlemap
