#pragma once
// Counts global operator new calls and the heap bytes they hold. It replaces
// the program's allocation functions, so include it in exactly one source file
// of a program.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace lk::test {

inline std::atomic<long> allocations{0};
// Usable size of the blocks from operator new not yet deleted: what the heap
// really spends on them, rounding included.
inline std::atomic<long> liveBytes{0};

// Sanitizers bring their own allocator, which the GL driver's libraries bind
// to in part; counting is left to the plain build there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool countingAllocations = false;
#else
inline constexpr bool countingAllocations = true;
#endif

} // namespace lk::test

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size) {
    lk::test::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        lk::test::liveBytes.fetch_add(long(malloc_usable_size(p)), std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}
inline void lkCountedFree(void* p) noexcept {
    if (p) lk::test::liveBytes.fetch_sub(long(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
// Both sides of the pair are replaced, so malloc and free match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { lkCountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { lkCountedFree(p); }
#pragma GCC diagnostic pop
#endif
