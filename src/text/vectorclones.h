// BRINDLEMAP_VECTOR_CLONES: builds a function twice on x86-64, for AVX2 and for the baseline,
// and lets the loader pick one for the processor; elsewhere it builds it once.
//
// For the inner loops of a scan whose vectors are 32 bytes wide: in the AVX2 build such a
// vector is one register. Not under ThreadSanitizer: the loader's pick runs before the
// sanitizer's runtime is up and crashes. Clang gives a member function built so no symbol that
// other files reach: clone a function of the file's own, called by the member.
#pragma once

// Such vectors pass by value only between inline functions, so the calling convention GCC warns
// about for vectors wider than the baseline's registers never applies (GCC reports it at the
// end of the including file, so the warning stays off there).
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#if defined(__SANITIZE_THREAD__)
#define BRINDLEMAP_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRINDLEMAP_VECTOR_CLONES
#endif
#endif
#if !defined(BRINDLEMAP_VECTOR_CLONES) && defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define BRINDLEMAP_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef BRINDLEMAP_VECTOR_CLONES
#define BRINDLEMAP_VECTOR_CLONES
#endif
