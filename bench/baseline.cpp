// The floor a whole run is compared to: list, sort, open, check, read and scan every document.
//
//     brindlemap_baseline [-r] [--stat] [-j N] [DIR]
//
// Lists DIR (default "."), keeps the names a plain run would look at (ending in ".html" in any
// case, not beginning with '.'), sorts them in byte order, then opens each, checks with fstat
// that it is a regular file, reads it whole in 64 KiB blocks and counts its '<' with memchr, on
// N threads taking names from one shared index. It prints the counts, so the work cannot be
// optimised away. Nothing of the program's own library is used: this is what any reader of
// the same files must pay, not a second copy of the program.
//
// With -r it walks the tree below DIR as a tree run does (directories whose names begin with
// '.' and symbolic links are not entered) and reads every document of every directory: the N
// threads share one queue of work, each item either a directory to list (its subdirectories
// join the queue) or a run of up to 32 documents of one listed directory, so that the listing
// of one directory overlaps the reading of others and a large directory is read by all threads.
// Once the last document of a directory is read, the thread that read it writes a small file
// there (kPageName, a few hundred bytes) and makes it and the directory durable, as a tree run
// writes and syncs a page in every directory that holds documents.
//
// With --stat each document is only looked at, never opened (an lstat relative to its
// directory's handle) and nothing is written: the floor of a re-run that finds nothing changed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

bool wanted(const char* name) {
  size_t n = std::strlen(name);
  return name[0] != '.' && n >= 5 && strncasecmp(name + n - 5, ".html", 5) == 0;
}

struct Totals {
  unsigned long long files = 0, bytes = 0, marks = 0, failed = 0;
};

// Reads one document whole (a name that is not a regular file is passed over); false when it
// cannot be opened or read.
bool scan(int dir, const std::string& name, char* buf, size_t size, Totals& t) {
  int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    close(fd);
    return true;
  }
  while (ok) {
    ssize_t got = read(fd, buf, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    t.bytes += static_cast<unsigned long long>(got);
    for (const char *p = buf, *end = buf + got;
         (p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr; ++p)
      ++t.marks;
  }
  close(fd);
  if (ok) ++t.files;
  return ok;
}

constexpr size_t kBlock = 64 << 10;

bool statonly = false;

// Looks at one document without opening it; false when it cannot be looked at.
bool look(int dir, const std::string& name, Totals& t) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;
  ++t.files;
  t.bytes += static_cast<unsigned long long>(st.st_size);
  t.marks += static_cast<unsigned long long>(st.st_mtim.tv_nsec & 1);
  return true;
}

constexpr char kPageName[] = ".baseline-page";

// Writes the small file of a directory whose documents are all read and syncs it and the
// directory; false when any step fails.
bool writepage(int dir, const Totals& t) {
  char text[512];
  const int n = std::snprintf(text, sizeof text,
                              "<!DOCTYPE html>\n<title>index</title>\n<p>%llu files, %llu bytes, "
                              "%llu marks read so far by this thread.</p>\n",
                              t.files, t.bytes, t.marks);
  int fd = openat(dir, kPageName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, text, size_t(n)) == n && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok && fsync(dir) == 0;
}

// One listed directory of a tree: its handle stays open until its last document is read.
struct ListedDir {
  int fd = -1;
  std::vector<std::string> names;
  std::atomic<size_t> left{0};
};

struct TreeTask {
  std::string path;                // a directory to list, from the start (empty: a run of reads)
  std::shared_ptr<ListedDir> dir;  // the directory whose names [begin, end) are to be read
  size_t begin = 0, end = 0;
};

class TreeQueue {
 public:
  void push(TreeTask task, bool front) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (front)
        tasks_.push_front(std::move(task));
      else
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  // The next task, or false once the queue is empty and no task is being worked on.
  bool pop(TreeTask& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    --busy_;
    if (busy_ == 0 && tasks_.empty()) ready_.notify_all();
    ready_.wait(lock, [&] { return !tasks_.empty() || busy_ == 0; });
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    ++busy_;
    return true;
  }
  void start(unsigned workers) { busy_ = int(workers); }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TreeTask> tasks_;
  int busy_ = 0;
};

// Lists one directory of the tree: its subdirectories go to the back of the queue, its documents
// in runs to the front, so that open directories are few and their documents read soon.
bool listdir(int root, const std::string& path, TreeQueue& queue) {
  int fd = openat(root, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = fdopendir(dup(fd));
  if (!d) {
    close(fd);
    return false;
  }
  auto dir = std::make_shared<ListedDir>();
  dir->fd = fd;
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.') continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR)
      queue.push({path + "/" + name, nullptr, 0, 0}, false);
    else if (wanted(name))
      dir->names.emplace_back(name);
  }
  closedir(d);
  std::sort(dir->names.begin(), dir->names.end());
  const size_t count = dir->names.size();
  if (count == 0) {
    close(fd);
    return true;
  }
  constexpr size_t run = 32;
  dir->left = count;
  for (size_t begin = 0; begin < count; begin += run)
    queue.push({std::string(), dir, begin, std::min(count, begin + run)}, true);
  return true;
}

Totals walktree(const char* path, unsigned jobs) {
  int root = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    std::exit(2);
  }
  TreeQueue queue;
  queue.start(jobs);
  queue.push({".", nullptr, 0, 0}, false);
  std::vector<Totals> totals(jobs);
  auto worker = [&](unsigned id) {
    std::vector<char> buf(kBlock);
    TreeTask task;
    while (queue.pop(task)) {
      if (!task.dir) {
        if (!listdir(root, task.path, queue)) ++totals[id].failed;
        continue;
      }
      ListedDir& dir = *task.dir;
      for (size_t i = task.begin; i < task.end; ++i) {
        const bool ok = statonly ? look(dir.fd, dir.names[i], totals[id])
                                 : scan(dir.fd, dir.names[i], buf.data(), buf.size(), totals[id]);
        if (!ok) ++totals[id].failed;
      }
      if (dir.left.fetch_sub(task.end - task.begin) == task.end - task.begin) {
        if (!statonly && !writepage(dir.fd, totals[id])) ++totals[id].failed;
        close(dir.fd);
      }
      task.dir.reset();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned id = 1; id < jobs; ++id) threads.emplace_back(worker, id);
  worker(0);
  for (auto& t : threads) t.join();
  close(root);
  Totals sum;
  for (const Totals& t : totals) {
    sum.files += t.files;
    sum.bytes += t.bytes;
    sum.marks += t.marks;
    sum.failed += t.failed;
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned jobs = 1;
  bool tree = false;
  const char* path = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-r") == 0)
      tree = true;
    else if (std::strcmp(argv[i], "--stat") == 0)
      statonly = true;
    else if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc)
      jobs = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    else if (std::strncmp(argv[i], "-j", 2) == 0 && argv[i][2])
      jobs = static_cast<unsigned>(std::max(1L, std::strtol(argv[i] + 2, nullptr, 10)));
    else
      path = argv[i];
  }
  if (tree) {
    const Totals sum = walktree(path, jobs);
    std::printf("files %llu bytes %llu marks %llu failed %llu threads %u\n", sum.files, sum.bytes,
                sum.marks, sum.failed, jobs);
    return sum.failed ? 1 : 0;
  }
  DIR* d = opendir(path);
  if (!d) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    return 2;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d))
    if (wanted(e->d_name)) names.emplace_back(e->d_name);
  std::sort(names.begin(), names.end());  // std::string compares as unsigned bytes
  int dir = dirfd(d);

  std::atomic<size_t> next{0};
  std::vector<Totals> totals(jobs);
  auto worker = [&](unsigned id) {
    std::vector<char> buf(kBlock);
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < names.size();) {
      const bool ok = statonly ? look(dir, names[i], totals[id])
                               : scan(dir, names[i], buf.data(), buf.size(), totals[id]);
      if (!ok) ++totals[id].failed;
    }
  };
  std::vector<std::thread> threads;
  for (unsigned id = 1; id < jobs; ++id) threads.emplace_back(worker, id);
  worker(0);
  for (auto& t : threads) t.join();
  closedir(d);

  Totals sum;
  for (const Totals& t : totals) {
    sum.files += t.files;
    sum.bytes += t.bytes;
    sum.marks += t.marks;
    sum.failed += t.failed;
  }
  std::printf("files %llu bytes %llu marks %llu failed %llu threads %u\n", sum.files, sum.bytes,
              sum.marks, sum.failed, jobs);
  return sum.failed ? 1 : 0;
}
