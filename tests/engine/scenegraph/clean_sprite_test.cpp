#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGSpriteNode.h"
#include "tests/engine/scenegraph/GLSupport.h"

namespace {

std::atomic<long> allocations{0};

} // namespace

// Sanitizers bring their own allocator, which the GL driver's libraries bind
// to in part; counting is left to the plain build there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool countingAllocations = false;
#else
constexpr bool countingAllocations = true;

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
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

// A clean sprite draws from its cache: an upstream node left dirty behind its
// back is never pulled, and a frame allocates nothing.
TEST(CleanSprite, DrawsWithoutPortReadsOrAllocations) {
    lk::test::resetGL();
    auto* environment = new SGRenderEnvironmentNode;
    auto* sum = new SGArithmeticNode;
    auto* sprite = new SGSpriteNode;
    SGPortValue v{};
    v.number = 10;
    sprite->width.setValue(v);
    sprite->height.setValue(v);
    sprite->x.connectTo(&sum->output);
    environment->addNode(sprite);
    environment->compute();
    ASSERT_EQ(sum->dirty, 0u);

    sum->dirty = 1; // a read of x would compute the sum and clear this
    long before = allocations.load();
    for (int frame = 0; frame < 10; ++frame) environment->compute();
    if (countingAllocations) {
        EXPECT_EQ(allocations.load() - before, 0);
    }
    EXPECT_EQ(sum->dirty, 1u);

    sum->input1.value.number = 5;
    sprite->x.markAsDirty();
    environment->compute();
    EXPECT_EQ(sum->dirty, 0u);
    EXPECT_EQ(sprite->cachedX, 5.0f);
    sprite->release();
    sum->release();
    environment->release();
}
