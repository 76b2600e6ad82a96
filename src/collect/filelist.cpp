// FileList: construction, adding and removing entries, the filter fields.
#include "collect/filelist.h"

#include <new>

namespace {

SString FileEntry::*const kTexts[] = {
    &FileEntry::filename, &FileEntry::title, &FileEntry::description,
    &FileEntry::category, &FileEntry::date,  &FileEntry::author,
};

}  // namespace

SString* FileEntry::text(int32_t key) {
  if (key < 0 || key > 5) return nullptr;
  return &(this->*kTexts[key]);
}

const SString* FileEntry::text(int32_t key) const {
  if (key < 0 || key > 5) return nullptr;
  return &(this->*kTexts[key]);
}

FileList::FileList() : FileList(true) {}

FileList::FileList(bool loadnow) {
  defaultstyle();
  if (loadnow) load();
}

FileList::~FileList() {
  clear();
}

int FileList::add() {
  FileEntry* entry = new (std::nothrow) FileEntry;
  if (entry == nullptr) return -1;
  entry->prev = last;
  if (count <= 0) {
    first = entry;
  } else {
    last->next = entry;
  }
  last = entry;
  return count++;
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

int FileList::setfilter(int32_t key, const char* text, bool exclude) {
  filterkey = key;
  filtertext.assign(text);
  filterexcl = exclude ? 1 : 0;
  return 0;
}
