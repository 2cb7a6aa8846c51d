#include "engine/scenegraph/SGStackDepth.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace {

// A main thread without a stack limit reports a huge stack; counting only this
// much keeps the bands meaningful there.
constexpr std::uintptr_t kLargestCountedRoom = std::uintptr_t(8) << 20;
// Assumed when the thread's stack cannot be asked for.
constexpr std::uintptr_t kFallbackRoom = std::uintptr_t(512) << 10;

struct StackRoom {
    std::uintptr_t low = 0;
    std::uintptr_t room = 0;
};

// The room below frame. The top of the reported stack is not used: the
// thread's static TLS sits there, and under a sanitizer it can take most of a
// small stack.
StackRoom roomBelow(std::uintptr_t frame) {
    StackRoom stack;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* address = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            auto low = reinterpret_cast<std::uintptr_t>(address);
            if (frame > low && frame - low <= size) stack.low = low;
        }
        pthread_attr_destroy(&attributes);
    }
    if (stack.low == 0 || frame - stack.low > kLargestCountedRoom) {
        stack.low = frame - (stack.low == 0 ? kFallbackRoom : kLargestCountedRoom);
    }
    stack.room = frame - stack.low;
    return stack;
}

} // namespace

SGStackBand SGStackDepth() {
    auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    thread_local const StackRoom stack = roomBelow(frame);
    std::uintptr_t left = frame > stack.low ? frame - stack.low : 0;
    if (left < stack.room / 2) return SGStackDeep;
    if (left > stack.room / 4 * 3) return SGStackShallow;
    return SGStackMiddle;
}
