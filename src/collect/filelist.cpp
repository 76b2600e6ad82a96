// FileList: adding and removing entries; the filter's test of an entry.
#include "collect/filelist.h"

#include <cstring>
#include <iterator>
#include <new>

#include "collect/ordering.h"

namespace brindlemap {

namespace {

SString FileEntry::*const kTexts[] = {
    &FileEntry::filename, &FileEntry::title, &FileEntry::description,
    &FileEntry::category, &FileEntry::date,  &FileEntry::author,
};

}  // namespace

namespace {

size_t textindex(SortKey key) {
  const auto k = static_cast<size_t>(key);
  return k < std::size(kTexts) ? k : 0;
}

}  // namespace

SString& FileEntry::text(SortKey key) {
  return this->*kTexts[textindex(key)];
}

const SString& FileEntry::text(SortKey key) const {
  return this->*kTexts[textindex(key)];
}

int Filter::setfilter(SortKey filterkey, const char* filtertext, bool filterexclude) {
  key = filterkey;
  text.assign(filtertext);
  exclude = filterexclude;
  return 0;
}

bool Filter::excludes(const FileEntry& entry) const {
  if (text.empty()) return false;
  const SString& tested = entry.text(key);
  if (key == SortKey::kDate) {
    int order = comparedates(tested.text, text.text);
    return exclude ? order > 0 : order < 0;
  }
  bool found = std::strstr(tested.text, text.text) != nullptr;
  return exclude ? found : !found;
}

FileList::~FileList() {
  clear();
}

int FileList::add() {
  FileEntry* entry = new (std::nothrow) FileEntry;
  if (entry == nullptr) return -1;
  link(entry);
  return count - 1;
}

void FileList::link(FileEntry* entry) {
  entry->prev = last;
  entry->next = nullptr;
  if (count <= 0) {
    first = entry;
  } else {
    last->next = entry;
  }
  last = entry;
  ++count;
}

void FileList::remove(FileEntry* entry) {
  if (entry == nullptr || count == 0) return;
  if (entry->next != nullptr) entry->next->prev = entry->prev;
  if (entry == last) last = entry->prev;
  if (entry->prev != nullptr) entry->prev->next = entry->next;
  if (entry == first) first = entry->next;
  delete entry;
  --count;
}

void FileList::clear() {
  while (count > 0) remove(last);
}

}  // namespace brindlemap
