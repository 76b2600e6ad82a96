// Parallel loading: the directory listed in large blocks while helper threads read the documents
// named so far; results are put in listing order by the calling thread.
//
// The final order is the byte order of the names, known only once the last name is in, so the
// listing and the reading overlap but nothing is written before both end. Threads share only
// the queue of batches (under one mutex); a batch, its entries and its notes belong to the one
// thread that took it until it is handed back as finished, and every hand-over passes the mutex.
#include "collect/loader.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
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
  FileEntry* entries[kBatchSize];
  uint32_t count = 0;
  std::vector<Note> notes;
};

class Loader {
 public:
  Loader(FileList& list, const char* directory, int jobs)
      : list_(list), directory_(directory), jobs_(jobs) {}
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  Status run(bool verbose);

 private:
  static void* helpermain(void* self);
  int listnames();
  void publish(std::unique_ptr<Batch> batch);
  void work();
  Batch* take();
  void read(Batch& batch, MetaScanner& scanner, std::string& messages);
  void waitandjoin();
  Status commit(bool verbose);

  FileList& list_;
  const char* directory_;
  const int jobs_;
  std::mutex mutex_;
  std::condition_variable published_;  // a batch was added, or the listing ended
  std::condition_variable finished_;   // a batch was read
  std::vector<std::unique_ptr<Batch>> batches_;
  size_t taken_ = 0;
  size_t done_ = 0;
  bool listed_ = false;
  std::vector<pthread_t> helpers_;
};

Loader::~Loader() {
  waitandjoin();
  for (const std::unique_ptr<Batch>& batch : batches_) {
    for (uint32_t i = 0; i < batch->count; ++i) delete batch->entries[i];
  }
}

void* Loader::helpermain(void* self) {
  static_cast<Loader*>(self)->work();
  return nullptr;
}

// Lists the names with getdents64 in blocks of kListingBlock, publishing a batch of new
// entries as each fills. Returns 0 or the errno that ended the listing.
int Loader::listnames() {
  int fd = open(directory_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
      if (!htmlname(found->d_name)) continue;
      // A name whose entry cannot be had is passed over without a report, as add() does.
      FileEntry* entry = new (std::nothrow) FileEntry;
      if (entry == nullptr) continue;
      entry->filename.assign(found->d_name);
      batch->entries[batch->count++] = entry;
      if (batch->count == kBatchSize) {
        publish(std::move(batch));
        batch = std::make_unique<Batch>();
      }
    }
  }
  close(fd);
  if (batch->count > 0) publish(std::move(batch));
  return error;
}

void Loader::publish(std::unique_ptr<Batch> batch) {
  size_t published;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back(std::move(batch));
    published = batches_.size();
  }
  published_.notify_one();
  // One more helper per batch, up to the limit: threads start only once there is work for them.
  if (helpers_.size() + 1 < static_cast<size_t>(jobs_) && helpers_.size() < published) {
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
    read(*batch, scanner, messages);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++done_;
    }
    finished_.notify_all();
  }
}

void Loader::read(Batch& batch, MetaScanner& scanner, std::string& messages) {
  for (uint32_t i = 0; i < batch.count; ++i) {
    Status status = list_.readentry(*batch.entries[i], directory_, scanner);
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
  work();
  waitandjoin();
  if (error == 0 && batches_.empty()) error = ENOENT;
  if (error != 0) {
    // Nothing read is shown: a listing that fails adds nothing.
    reportlisting(error);
    return Status{};
  }
  return commit(verbose);
}

// Links the entries in byte order of their names, then writes what reading each one wrote, in
// that order, up to the first that ends the run.
Status Loader::commit(bool verbose) {
  std::vector<FileEntry*> order;
  order.reserve(batches_.size() * kBatchSize);
  std::unordered_map<const FileEntry*, Note*> notes;
  for (const std::unique_ptr<Batch>& batch : batches_) {
    order.insert(order.end(), batch->entries, batch->entries + batch->count);
    for (Note& note : batch->notes) notes.emplace(batch->entries[note.position], &note);
    batch->count = 0;  // the list owns the entries from here on
  }
  std::sort(order.begin(), order.end(), [](const FileEntry* a, const FileEntry* b) {
    return std::strcmp(a->filename.text, b->filename.text) < 0;
  });
  for (FileEntry* entry : order) list_.link(entry);
  for (const FileEntry* entry : order) {
    if (!notes.empty()) {
      auto found = notes.find(entry);
      if (found != notes.end()) {
        std::fputs(found->second->messages.c_str(), stderr);
        if (!found->second->status.ok()) return std::move(found->second->status);
      }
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

Status loadlist(FileList& list, const char* directory, bool verbose, int jobs) {
  if (jobs <= 1) {
    MetaScanner scanner;
    return list.load(scanner, directory, verbose);
  }
  Loader loader(list, directory, std::min(jobs, kMaxJobs));
  return loader.run(verbose);
}

}  // namespace brindlemap
