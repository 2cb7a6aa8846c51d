#include <gtest/gtest.h>

#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGSpriteNode.h"
#include "tests/engine/scenegraph/GLSupport.h"
#include "tests/support/AllocationCounter.h"

using lk::test::allocations;
using lk::test::countingAllocations;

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
