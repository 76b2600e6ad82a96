// The document reader: a directory's documents shared out in small batches among threads, each
// with its own scanner; the calling thread reads what the helpers could not open and puts the
// notes in listing order.
//
// Threads share only the counter of the next batch and the position of the first failure (both
// atomic); each entry is written by the one thread that took its batch, and each thread keeps
// its notes to itself until it ends, when it hands them over under a lock.
#include "collect/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "collect/document.h"
#include "collect/linkowner.h"
#include "collect/metascan.h"
#include "text/fanout.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// Small enough that the threads share out the last names evenly, large enough that the counter
// is touched rarely; a directory of at most this many names is read on the calling thread.
constexpr size_t kBatchSize = 32;
constexpr size_t kNone = static_cast<size_t>(-1);

// The name a report uses for names[position]: the directory's prefix and the name.
const char* shownname(const ReadOptions& options, const char* name, std::string& buffer) {
  if (options.prefix[0] == '\0') return name;
  buffer.assign(options.prefix).append(name);
  return buffer.c_str();
}

// Gives the entry's field its own copy of text (the record's, may be null); a long text moves
// into the field without a second copy, an empty one is the shared empty text.
void keep(SString& field, MetaScanner& scanner, const char* text) {
  if (text == nullptr) return;
  if (text[0] == '\0') {
    field = SString();
    return;
  }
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

// Takes the entry (its file name set) from the cache when the cache trusts the document's
// status. A symbolic link is always opened, so that whatever rules apply to following it apply.
bool fromcache(FileEntry& entry, int dirfd, const ReadOptions& options) {
  if (options.cache == nullptr) return false;
  struct stat st;
  if (fstatat(dirfd, entry.filename.text, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  return options.cache->lookup(options.cachedir, st, entry);
}

// One reading of a directory's names, shared by the threads that take part in it.
class Reading {
 public:
  Reading(int dirfd, const std::vector<std::string>& names, const ReadOptions& options,
          std::vector<FileEntry>& entries)
      : dirfd_(dirfd), names_(names), options_(options), entries_(entries) {}

  // Reads batches until none is left; notes go to notes, positions refused for lack of
  // descriptors to busy.
  void work(std::vector<DocumentNote>& notes, std::vector<size_t>& busy, size_t& opened);
  size_t firstfailure() const { return failure_.load(); }
  void failedat(size_t position);

 private:
  const int dirfd_;
  const std::vector<std::string>& names_;
  const ReadOptions& options_;
  std::vector<FileEntry>& entries_;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> failure_{kNone};
};

void Reading::failedat(size_t position) {
  size_t seen = failure_.load();
  while (position < seen && !failure_.compare_exchange_weak(seen, position)) {
  }
}

void Reading::work(std::vector<DocumentNote>& notes, std::vector<size_t>& busy, size_t& opened) {
  MetaScanner scanner;
  std::string messages;
  scanner.setmessages(&messages);
  std::string buffer;
  const size_t n = names_.size();
  for (;;) {
    const size_t start = next_.fetch_add(kBatchSize);
    if (start >= n) return;
    const size_t end = std::min(n, start + kBatchSize);
    for (size_t i = start; i < end; ++i) {
      // Nothing after the first failure is used.
      if (i > failure_.load(std::memory_order_relaxed)) return;
      FileEntry& entry = entries_[i];
      entry.filename.assign(names_[i].c_str());
      bool refused = false, read = false;
      Status status = readone(entry, dirfd_, options_, scanner, buffer, read, &refused);
      if (read) ++opened;
      if (refused) {
        busy.push_back(i);
        continue;
      }
      if (!status.ok()) failedat(i);
      if (messages.empty() && status.ok()) continue;
      notes.push_back(DocumentNote{i, std::move(messages), std::move(status)});
      messages.clear();
    }
  }
}

bool byposition(const DocumentNote& a, const DocumentNote& b) {
  return a.position < b.position;
}

constexpr char kForeignLink[] = "a symbolic link of another user; not read";

// Scans the document name in dirfd as scanfileat() does, except that a symbolic link is
// followed one link at a time under the owner rule (collect/linkowner.h), and a link of another
// user leads only to a file of that user. Otherwise a privileged run would read, for pages
// that user can read, a title, text, size and time only the run could see. Such a document is
// reported and keeps empty texts.
const MetaInfo* scandocument(MetaScanner& scanner, int dirfd, const char* name, const char* shown,
                             Status& status, bool* busy) {
  bool islink = false;
  const MetaInfo* info = scanner.scanfileat(dirfd, name, shown, status, busy, &islink);
  // The end of the chain is opened without following a link there: one put there after the
  // chain was checked sends the chain through the checks again, a few times at most.
  for (int round = 0; islink && round < 8; ++round) {
    LinkEnd end;
    int error = 0;
    switch (followlinks(dirfd, name, end, error)) {
      case LinkChain::kForeign:
        scanner.note(shown, kForeignLink);
        return nullptr;
      case LinkChain::kFailed:
        if (busy != nullptr && (error == EMFILE || error == ENFILE)) {
          *busy = true;
          return nullptr;
        }
        if (error == ENOMEM) throw std::bad_alloc();
        scanner.note(shown, std::strerror(error));
        return nullptr;
      case LinkChain::kEnd:
        break;
    }
    islink = false;
    info = scanner.scanfileat(end.dirfd, end.leaf.c_str(), shown, status, busy, &islink);
    if (info != nullptr && end.vouched) {
      // The name still holds the file that was read (the same device and inode), so its owner
      // is the owner of what was read.
      struct stat st;
      const bool theirs = fstatat(end.dirfd, end.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          static_cast<uint64_t>(st.st_dev) == info->device &&
                          static_cast<uint64_t>(st.st_ino) == info->inode &&
                          st.st_uid == end.owner;
      if (!theirs) {
        info = nullptr;
        scanner.note(shown, kForeignLink);
      }
    }
    close(end.dirfd);
  }
  if (islink) scanner.note(shown, std::strerror(ELOOP));
  return info;
}

}  // namespace

int defaultjobs() {
  // Asked once: each call reads a file of /sys, and a tree run asks for every directory.
  static const int jobs = [] {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 1) return 1;
    return static_cast<int>(std::min<long>(online, kDefaultJobsLimit));
  }();
  return jobs;
}

Status readentry(FileEntry& entry, int dirfd, const char* shown, MetaScanner& scanner,
                 bool bodies, bool* busy) {
  Status status;
  scanner.setbodies(bodies);
  const MetaInfo* info = scandocument(scanner, dirfd, entry.filename.text, shown, status, busy);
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
    entry.ctime = info->ctime;
    if (bodies) understand(*info->body, entry.filename.text, entry.document);
  }
  return status;
}

Status readone(FileEntry& entry, int dirfd, const ReadOptions& options, MetaScanner& scanner,
               std::string& buffer, bool& opened, bool* busy) {
  opened = false;
  if (fromcache(entry, dirfd, options)) return Status{};
  opened = true;
  return readentry(entry, dirfd, shownname(options, entry.filename.text, buffer), scanner,
                   options.bodies, busy);
}

void readdocuments(int dirfd, const std::vector<std::string>& names, const ReadOptions& options,
                   std::vector<FileEntry>& entries, std::vector<DocumentNote>& notes) {
  const size_t n = names.size();
  entries.clear();
  entries.resize(n);
  notes.clear();
  const size_t batches = (n + kBatchSize - 1) / kBatchSize;
  const int jobs = std::clamp(options.jobs, 1, kMaxJobs);
  const size_t threads = std::min(static_cast<size_t>(jobs), batches);

  Reading reading(dirfd, names, options, entries);
  // What the helpers found, gathered as each ends: the notes are put in order below.
  std::mutex gathered;
  std::vector<DocumentNote> helpernotes;
  std::vector<size_t> helperbusy;
  size_t helperopened = 0;
  bool outofmemory = false;
  auto helperwork = [&] {
    std::vector<DocumentNote> mine;
    std::vector<size_t> minebusy;
    size_t mineopened = 0;
    // Nothing may leave a helper; the calling thread throws again once all have stopped.
    bool starved = false;
    try {
      reading.work(mine, minebusy, mineopened);
    } catch (const std::bad_alloc&) {
      starved = true;
    }
    std::lock_guard<std::mutex> lock(gathered);
    helperopened += mineopened;
    try {
      helpernotes.insert(helpernotes.end(), std::make_move_iterator(mine.begin()),
                         std::make_move_iterator(mine.end()));
      helperbusy.insert(helperbusy.end(), minebusy.begin(), minebusy.end());
    } catch (const std::bad_alloc&) {
      starved = true;
    }
    outofmemory = outofmemory || starved;
  };
  std::vector<size_t> busy;
  size_t opened = 0;
  bool calleroutofmemory = false;
  // A helper that cannot be had leaves its share to the others.
  fanout(threads > 1 ? threads - 1 : 0, helperwork, [&] {
    try {
      reading.work(notes, busy, opened);
    } catch (const std::bad_alloc&) {
      calleroutofmemory = true;
    }
  });
  outofmemory = outofmemory || calleroutofmemory;
  opened += helperopened;
  if (!outofmemory) {
    notes.insert(notes.end(), std::make_move_iterator(helpernotes.begin()),
                 std::make_move_iterator(helpernotes.end()));
    busy.insert(busy.end(), helperbusy.begin(), helperbusy.end());
  }
  if (options.opened != nullptr) *options.opened = opened;
  if (outofmemory) throw std::bad_alloc();

  // Every helper has closed its documents by now: what one refused, this thread can open, as a
  // single thread would have. A document still refused is reported as any unreadable one.
  if (!busy.empty()) {
    std::sort(busy.begin(), busy.end());
    MetaScanner scanner;
    std::string messages;
    scanner.setmessages(&messages);
    std::string buffer;
    for (size_t i : busy) {
      if (i > reading.firstfailure()) break;
      Status status = readentry(entries[i], dirfd, shownname(options, names[i].c_str(), buffer),
                                scanner, options.bodies);
      if (!status.ok()) reading.failedat(i);
      if (messages.empty() && status.ok()) continue;
      notes.push_back(DocumentNote{i, std::move(messages), std::move(status)});
      messages.clear();
    }
  }
  std::sort(notes.begin(), notes.end(), byposition);
}

Status readinto(FileList& list, int dirfd, const std::vector<std::string>& names,
                const ReadOptions& options, bool verbose) {
  if (options.jobs <= 1) {
    // One thread reports each document as it is read, so a slow directory shows its progress.
    list.reserve(list.size() + names.size());
    MetaScanner scanner;
    std::string buffer;
    size_t opened = 0;
    if (options.opened != nullptr) *options.opened = 0;
    for (const std::string& name : names) {
      FileEntry entry;
      entry.filename.assign(name.c_str());
      if (fromcache(entry, dirfd, options)) {
        list.add(std::move(entry));
        if (verbose) reportprogress(".");
        continue;
      }
      ++opened;
      if (options.opened != nullptr) *options.opened = opened;
      Status status = readentry(entry, dirfd, shownname(options, name.c_str(), buffer), scanner,
                                options.bodies);
      if (!status.ok()) return status;
      list.add(std::move(entry));
      if (verbose) reportprogress(".");
    }
    return Status{};
  }
  std::vector<FileEntry> entries;
  std::vector<DocumentNote> notes;
  readdocuments(dirfd, names, options, entries, notes);
  return handover(list, entries, notes, verbose);
}

Status handover(FileList& list, std::vector<FileEntry>& entries,
                std::vector<DocumentNote>& notes, bool verbose) {
  // The entries go to the list in one move once reported, so the read entries are never held
  // twice (a million documents would otherwise hold two vectors of them at once).
  Status status;
  size_t kept = entries.size();
  auto note = notes.begin();
  for (size_t i = 0; i < entries.size() && status.ok(); ++i) {
    for (; note != notes.end() && note->position == i; ++note) {
      reportline(note->messages);
      if (!note->status.ok()) {
        status = std::move(note->status);
        kept = i;
        break;
      }
    }
    if (status.ok() && verbose) reportprogress(".");
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  list.append(std::move(entries));
  entries.clear();
  return status;
}

}  // namespace brindlemap
