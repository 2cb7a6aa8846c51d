#pragma once
// Counts global operator new calls. It replaces the program's allocation
// functions, so include it in exactly one source file of a program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace lk::test {

inline std::atomic<long> allocations{0};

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
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both sides of the pair are replaced, so malloc and free match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
