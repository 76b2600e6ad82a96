// A preloaded allocation counter: counts heap allocations of a run and writes them at exit.
//
//     BRINDLEMAP_ALLOCCOUNT=counts.txt
//     LD_PRELOAD=build/release/libbrindlemap_alloccount.so build/release/brindlemap -f -q
//
// Every malloc, calloc, realloc, aligned allocation and plain operator new (new[] and the
// nothrow forms too) is counted once and passed to the C library's own allocator, so a
// `new` is never counted again as the malloc beneath it. At exit one line goes to the file
// named by BRINDLEMAP_ALLOCCOUNT (nothing is written without it):
//     total T malloc M calloc C realloc R aligned A new N
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

enum Kind { Malloc, Calloc, Realloc, Aligned, New, Kinds };
std::atomic<unsigned long long> counts[Kinds];

void count(Kind k) { counts[k].fetch_add(1, std::memory_order_relaxed); }

void* allocate(std::size_t size) {
    count(New);
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocate(std::size_t size, const std::nothrow_t&) noexcept {
    count(New);
    return __libc_malloc(size ? size : 1);
}

// Written with plain system calls: the allocator is not to be used while it is reported.
__attribute__((destructor)) void report() {
    const char* name = getenv("BRINDLEMAP_ALLOCCOUNT");
    if (!name || !*name) return;
    unsigned long long c[Kinds];
    unsigned long long total = 0;
    for (int k = 0; k < Kinds; ++k) total += c[k] = counts[k].load();
    char line[256];
    int n = std::snprintf(line, sizeof line,
                          "total %llu malloc %llu calloc %llu realloc %llu aligned %llu new %llu\n",
                          total, c[Malloc], c[Calloc], c[Realloc], c[Aligned], c[New]);
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (n > 0 && write(fd, line, static_cast<size_t>(n)) < 0) {
        // Nothing to do: the driver reports a missing count.
    }
    close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    count(Malloc);
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) noexcept {
    count(Calloc);
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) noexcept {
    count(Realloc);
    return __libc_realloc(p, size);
}

void* memalign(size_t align, size_t size) noexcept {
    count(Aligned);
    return __libc_memalign(align, size);
}

void* aligned_alloc(size_t align, size_t size) noexcept {
    count(Aligned);
    return __libc_memalign(align, size);
}

int posix_memalign(void** out, size_t align, size_t size) noexcept {
    count(Aligned);
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return 22;  // EINVAL
    void* p = __libc_memalign(align, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}

}  // extern "C"

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& t) noexcept { return allocate(size, t); }
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
    return allocate(size, t);
}
