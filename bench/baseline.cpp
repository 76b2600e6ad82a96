// The floor a whole run is compared to: list, sort, open, check, read and scan every document.
//
//     brindlemap_baseline [-j N] [DIR]
//
// Lists DIR (default "."), keeps the names a plain run would look at (ending in ".html" in any
// case, not beginning with '.'), sorts them in byte order, then opens each, checks with fstat
// that it is a regular file, reads it whole in 64 KiB blocks and counts its '<' with memchr, on
// N threads taking names from one shared index. It prints the counts, so the work cannot be
// optimised away. Nothing of the program's own library is used: this is what any reader of
// the same files must pay, not a second copy of the program.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
    unsigned jobs = 1;
    const char* path = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc)
            jobs = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
        else if (std::strncmp(argv[i], "-j", 2) == 0 && argv[i][2])
            jobs = static_cast<unsigned>(std::max(1L, std::strtol(argv[i] + 2, nullptr, 10)));
        else
            path = argv[i];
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

    constexpr size_t block = 64 << 10;
    std::atomic<size_t> next{0};
    std::vector<Totals> totals(jobs);
    auto worker = [&](unsigned id) {
        std::vector<char> buf(block);
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < names.size();)
            if (!scan(dir, names[i], buf.data(), buf.size(), totals[id])) ++totals[id].failed;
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
