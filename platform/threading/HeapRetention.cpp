#include "platform/threading/HeapRetention.h"

#include <malloc.h>

namespace lk {

namespace {

// glibc's own ceiling for its adaptive mmap threshold on 64-bit systems, and
// the trim threshold it pairs with it.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 2 * kMmapThreshold;

} // namespace

void retainFreedHeapMemory() {
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

} // namespace lk
