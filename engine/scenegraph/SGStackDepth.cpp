#include "engine/scenegraph/SGStackDepth.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// A main thread without a stack limit reports a huge size; counting only this
// much keeps the bands meaningful there.
constexpr std::size_t kLargestCountedStack = std::size_t(8) << 20;
// Used when the thread's stack cannot be asked for: a small thread stack.
constexpr std::size_t kFallbackStack = std::size_t(1) << 20;

struct StackBounds {
    std::uintptr_t top = 0;
    std::size_t size = 0;
};

StackBounds currentStack() {
    StackBounds bounds;
    pthread_attr_t attributes;
    void* address = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            bounds.top = reinterpret_cast<std::uintptr_t>(address) + size;
            bounds.size = std::min(size, kLargestCountedStack);
        }
        pthread_attr_destroy(&attributes);
    }
    if (bounds.size == 0) {
        // The frame asking first stands in for the top of the stack.
        bounds.top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        bounds.size = kFallbackStack;
    }
    return bounds;
}

} // namespace

SGStackBand SGStackDepth() {
    thread_local const StackBounds bounds = currentStack();
    auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    std::size_t used = frame < bounds.top ? bounds.top - frame : 0;
    if (used > bounds.size / 2) return SGStackDeep;
    if (used < bounds.size / 4) return SGStackShallow;
    return SGStackMiddle;
}
