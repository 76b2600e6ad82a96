// Parallel loading: the directory listed in large blocks while helper threads read the documents
// named so far; results are put in listing order by the calling thread.
//
// The final order is the byte order of the names, known only once the last name is in, so
// nothing can be written before the listing ends. What does overlap: the reading with the
// listing (helpers start on the first batches while later names are still coming), and the
// sorting of the names with the reading of the last batches (the calling thread sorts the
// names it listed, then helps read what is left). The calling thread only copies names while
// it lists; entries are made by the threads that read them.
//
// Threads share only the queue of batches (under one mutex); a batch's entries and notes belong
// to the one thread that took it until it is handed back as finished, and every hand-over
// passes the mutex. A batch's names are written only before it is published.
#include "collect/loader.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "collect/listing.h"
#include "collect/metascan.h"

namespace brindlemap {

namespace {

// Small enough that the threads share out the last names evenly, large enough that the queue's
// lock is taken rarely; a directory of fewer names than this is read on the calling thread.
constexpr uint32_t kBatchSize = 32;
// The listing's read size: whole directories of ordinary size in one system call.
constexpr size_t kListingBlock = size_t{1} << 20;

// What reading one document wrote or ended with; kept only for documents that have either.
struct Note {
  uint32_t position;  // in its batch
  std::string messages;
  Status status;
};

struct Batch {
  std::string names;            // the listed names, each with its terminating NUL
  uint32_t offsets[kBatchSize];  // where each name starts in names
  FileEntry* entries[kBatchSize] = {};  // null until read, and where no entry could be had
  uint32_t count = 0;
  std::vector<Note> notes;

  const char* name(uint32_t i) const { return names.data() + offsets[i]; }
};

// A name's place in the sort: its first 8 bytes as a big-endian number (NUL-padded, so that
// comparing keys orders as strcmp does), and where the name is. Most comparisons end at the
// key without touching the names.
struct NameKey {
  uint64_t prefix;
  uint32_t batch;
  uint32_t position;
};

uint64_t nameprefix(const char* name) {
  uint64_t prefix = 0;
  int i = 0;
  for (; i < 8 && name[i] != '\0'; ++i) prefix = prefix << 8 | static_cast<unsigned char>(name[i]);
  return prefix << (8 * (8 - i));
}

class Loader {
 public:
  Loader(FileList& list, const char* directory, int jobs, const NamePatterns& patterns)
      : list_(list), directory_(directory), jobs_(jobs), patterns_(patterns) {}
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  Status run(bool verbose);

 private:
  static void* helpermain(void* self);
  int listnames();
  void publish(std::unique_ptr<Batch> batch, bool last);
  void work();
  Batch* take();
  void read(Batch& batch, MetaScanner& scanner, std::string& messages);
  void waitandjoin();
  void sortnames();
  Status commit(bool verbose);

  FileList& list_;
  const char* directory_;
  const int jobs_;
  const NamePatterns& patterns_;
  std::mutex mutex_;
  std::condition_variable published_;  // a batch was added, or the listing ended
  std::condition_variable finished_;   // a batch was read
  std::vector<std::unique_ptr<Batch>> batches_;
  size_t taken_ = 0;
  size_t done_ = 0;
  bool listed_ = false;
  bool outofmemory_ = false;  // some thread's reading ran out of memory
  std::vector<pthread_t> helpers_;
  std::vector<NameKey> order_;  // every name, in byte order once sortnames() ran
};

Loader::~Loader() {
  waitandjoin();
  for (const std::unique_ptr<Batch>& batch : batches_) {
    for (FileEntry* entry : batch->entries) delete entry;
  }
}

void* Loader::helpermain(void* self) {
  Loader& loader = *static_cast<Loader*>(self);
  // Nothing may leave a thread's function; the calling thread throws again once all stopped.
  try {
    loader.work();
  } catch (const std::bad_alloc&) {
    std::lock_guard<std::mutex> lock(loader.mutex_);
    loader.outofmemory_ = true;
  }
  return nullptr;
}

// Lists the names with getdents64 in blocks of kListingBlock, publishing a batch of names as
// each fills. Returns 0 or the errno that ended the listing.
int Loader::listnames() {
  int fd = open(directory_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOMEM) throw std::bad_alloc();
  if (fd < 0) return errno;
  size_t blocksize = kListingBlock;
  std::unique_ptr<char[]> block(new (std::nothrow) char[blocksize]);
  char small[32768];
  char* buffer = block ? block.get() : small;
  if (!block) blocksize = sizeof small;
  auto batch = std::make_unique<Batch>();
  int error = 0;
  for (;;) {
    ssize_t got = getdents64(fd, buffer, blocksize);
    if (got < 0 && errno == EINTR) continue;
    // A directory removed while open reads as ENOENT: the end of its listing, as readdir has it.
    if (got < 0 && errno != ENOENT) error = errno;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* found = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += found->d_reclen;
      if (!patterns_.matches(found->d_name)) continue;
      batch->offsets[batch->count++] = static_cast<uint32_t>(batch->names.size());
      batch->names.append(found->d_name, std::strlen(found->d_name) + 1);
      if (batch->count == kBatchSize) {
        publish(std::move(batch), false);
        batch = std::make_unique<Batch>();
      }
    }
  }
  close(fd);
  if (batch->count > 0) publish(std::move(batch), true);
  return error;
}

void Loader::publish(std::unique_ptr<Batch> batch, bool last) {
  batch->names.shrink_to_fit();  // kept until the load ends: no room to spare
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back(std::move(batch));
  }
  published_.notify_one();
  // One more helper per full batch, up to the limit: threads start only once there is work for
  // them, and the last names of the listing are left to the calling thread, which is free then.
  if (!last && helpers_.size() + 1 < static_cast<size_t>(jobs_)) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &Loader::helpermain, this) == 0) {
      helpers_.push_back(thread);
    }
  }
}

Batch* Loader::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  published_.wait(lock, [this] { return taken_ < batches_.size() || listed_; });
  if (taken_ == batches_.size()) return nullptr;
  return batches_[taken_++].get();
}

void Loader::work() {
  MetaScanner scanner;
  std::string messages;
  scanner.setmessages(&messages);
  while (Batch* batch = take()) {
    bool failed = false;
    try {
      read(*batch, scanner, messages);
    } catch (const std::bad_alloc&) {
      failed = true;  // the run ends: what this batch and the rest hold is not used
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++done_;
      if (failed) outofmemory_ = true;
    }
    finished_.notify_all();
  }
}

void Loader::read(Batch& batch, MetaScanner& scanner, std::string& messages) {
  for (uint32_t i = 0; i < batch.count; ++i) {
    FileEntry* entry = new FileEntry;
    batch.entries[i] = entry;
    entry->filename.assign(batch.name(i));
    Status status = readentry(*entry, directory_, scanner);
    if (messages.empty() && status.ok()) continue;
    batch.notes.push_back(Note{i, std::move(messages), std::move(status)});
    messages.clear();
  }
}

void Loader::waitandjoin() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    listed_ = true;
    published_.notify_all();
    finished_.wait(lock, [this] { return done_ == taken_; });
  }
  for (pthread_t thread : helpers_) pthread_join(thread, nullptr);
  helpers_.clear();
}

Status Loader::run(bool verbose) {
  int error = listnames();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listed_ = true;
  }
  published_.notify_all();
  // The batches are no longer added to, so their names can be sorted while they are read.
  if (error == 0) sortnames();
  work();
  waitandjoin();
  // Nothing read is shown: a listing that fails, or finds nothing, adds nothing.
  if (error == ENOMEM) throw std::bad_alloc();
  if (error != 0) return Status::failure(1, listingmessage(patterns_, error));
  if (outofmemory_) throw std::bad_alloc();
  if (batches_.empty()) {
    std::fputs(listingmessage(patterns_, ENOENT).c_str(), stderr);
    return Status{};
  }
  return commit(verbose);
}

void Loader::sortnames() {
  std::vector<std::unique_ptr<Batch>>& batches = batches_;  // complete: the listing has ended
  order_.reserve(batches.size() * kBatchSize);
  for (uint32_t b = 0; b < batches.size(); ++b) {
    for (uint32_t i = 0; i < batches[b]->count; ++i) {
      order_.push_back(NameKey{nameprefix(batches[b]->name(i)), b, i});
    }
  }
  std::sort(order_.begin(), order_.end(), [&batches](const NameKey& a, const NameKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return std::strcmp(batches[a.batch]->name(a.position), batches[b.batch]->name(b.position)) < 0;
  });
}

// Links the entries in byte order of their names and writes what reading each one wrote, in
// that order, up to the first that ends the run.
Status Loader::commit(bool verbose) {
  for (const NameKey& key : order_) {
    Batch& batch = *batches_[key.batch];
    FileEntry* entry = batch.entries[key.position];
    if (entry == nullptr) continue;
    batch.entries[key.position] = nullptr;
    list_.add(std::move(*entry));
    delete entry;
    // Notes are few and in position order within their batch.
    for (const Note& note : batch.notes) {
      if (note.position != key.position) continue;
      std::fputs(note.messages.c_str(), stderr);
      if (!note.status.ok()) return note.status;
    }
    if (verbose) std::fputc('.', stderr);
  }
  return Status{};
}

}  // namespace

int defaultjobs() {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 1) return 1;
  return static_cast<int>(std::min<long>(online, kDefaultJobsLimit));
}

Status loadlist(FileList& list, const char* directory, bool verbose, int jobs,
                const NamePatterns& patterns) {
  if (jobs <= 1) {
    MetaScanner scanner;
    return list.load(scanner, directory, verbose, patterns);
  }
  Loader loader(list, directory, std::min(jobs, kMaxJobs), patterns);
  return loader.run(verbose);
}

}  // namespace brindlemap
