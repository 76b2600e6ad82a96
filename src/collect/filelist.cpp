// FileList: adding and removing entries; the filter's test of an entry.
#include "collect/filelist.h"

#include <cstring>
#include <vector>
#include <iterator>
#include <utility>

#include "text/datetext.h"

namespace brindlemap {

namespace {

// Indexed by SortKey's value, so the order here must stay that of the enumerators 0 to 5: date
// before author, unlike a plain reading of the usual pairs.
SString FileEntry::*const kTexts[] = {
    &FileEntry::filename, &FileEntry::title, &FileEntry::description,
    &FileEntry::category, &FileEntry::date,  &FileEntry::author,
};

}  // namespace

namespace {

size_t textindex(SortKey key) {
  const auto k = static_cast<size_t>(key);
  // kSize (6) and kMtime (7) lie past the six texts and give index 0, the file name. A negative
  // value becomes a huge size_t and ends there too.
  return k < std::size(kTexts) ? k : 0;
}

}  // namespace

SString& FileEntry::text(SortKey key) {
  return this->*kTexts[textindex(key)];
}

const SString& FileEntry::text(SortKey key) const {
  return this->*kTexts[textindex(key)];
}

void Filter::setfilter(SortKey filterkey, const char* filtertext, bool filterexclude) {
  key = filterkey;
  text.assign(filtertext);
  exclude = filterexclude;
}

bool Filter::excludes(const FileEntry& entry) const {
  if (text.empty()) return false;
  const SString& tested = entry.text(key);
  if (key == SortKey::kDate) {
    int order = comparedates(tested.text, text.text);
    // Equal dates give 0 and stay in both directions. An entry of 5/6/2024 against a filter of
    // 6/6/2024 gives order < 0: left out without exclude, kept with it.
    return exclude ? order > 0 : order < 0;
  }
  bool found = std::strstr(tested.text, text.text) != nullptr;
  return exclude ? found : !found;
}

FileEntry& FileList::add() {
  return entries_.emplace_back();
}

void FileList::add(FileEntry&& entry) {
  entries_.push_back(std::move(entry));
}

void FileList::append(std::vector<FileEntry>&& entries) {
  if (entries_.empty()) {
    entries_ = std::move(entries);
  } else {
    entries_.reserve(entries_.size() + entries.size());
    entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
  }
  // Moving elements one by one leaves the vector at its old length, so it is emptied here in
  // either case.
  entries.clear();
  entries.shrink_to_fit();
}

void FileList::remove(const FileEntry* entry) {
  if (entry == nullptr || entries_.empty()) return;
  // The pointer's distance from the first element is the index, so entry must point into this
  // list's own storage, not to an equal copy.
  entries_.erase(entries_.begin() + (entry - entries_.data()));
}

void FileList::clear() {
  entries_.clear();
}

}  // namespace brindlemap
