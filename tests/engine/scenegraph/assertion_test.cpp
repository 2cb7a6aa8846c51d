#include <gtest/gtest.h>

#include <csignal>

#include "engine/scenegraph/nodes/SGParticleSystemNode.h"
#include "tests/support/Engine.h"

namespace {

// Runs in the child process: the engine state is made there.
void runInEngine(const char* code) {
    lk::test::Engine engine;
    engine.run(code);
}

void allocateTwice() {
    auto* node = new SGParticleSystemNode;
    node->allocateParticles();
    node->allocateParticles();
}

void addNullDestination() {
    SGPort port;
    port.addDestPort(nullptr);
}

} // namespace

TEST(FatalAssertions, PrintOneLineAndAbortInAChildProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string unit = "(^|\n)engine/scenegraph/scenegraph: assertion failed: ";
    struct Case {
        const char* code;
        std::string line;
    } cases[] = {
        {"local a = scenegraph.arithmeticNode.new() a:valueForPort(4)", unit + "port\n$"},
        {"local a = scenegraph.arithmeticNode.new() a:setValueForPort(1, -1, true)", unit + "port\n$"},
        {"local c = scenegraph.colorNode.new() c:setValueForPort(1, c.output, true)", unit + "0\n$"},
        {"scenegraph.attributeNode.new(scenegraph.NIL):setValueForPort(1, 0, true)", unit + "0\n$"},
        {"local a = scenegraph.arithmeticNode.new() a:connectPortTo(0, a, 9)", unit + "sourcePort\n$"},
        {"local a = scenegraph.arithmeticNode.new() a:connectPortTo(9, a, 3)", unit + "port\n$"},
        {"local s = scenegraph.spriteNode.new() s:setValueForPort(5, s.image, true)", unit + "handle\n$"},
        {"local s = scenegraph.spriteNode.new() s:setValueForPort(s, s.image, true)", unit + "handle\n$"},
        {"scenegraph.node.compute({})", unit + "node\n$"},
        {"scenegraph.node.valueForPort(scenegraph.image.new(0, 1, 1, 1, 1, false), 0)", unit + "node\n$"},
        // Another module's pointer-sized handle whose metatable a script chains to the node class.
        {"local d = physics.BodyDefinition:new() setmetatable(getmetatable(d), scenegraph.node) "
         "scenegraph.node.compute(d)",
         unit + "node\n$"},
        {"local e = scenegraph.renderEnvironmentNode.new() e.addRenderNode(scenegraph.spriteNode.new(), e)",
         unit + "environment\n$"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(runInEngine(c.code), testing::KilledBySignal(SIGABRT), c.line) << c.code;
    }
    EXPECT_EXIT(allocateTwice(), testing::KilledBySignal(SIGABRT),
                "(^|\n)engine/scenegraph/nodes/SGParticleSystemNode: assertion failed: "
                "particleSystem.particles == NULL\n$");
    EXPECT_EXIT(addNullDestination(), testing::KilledBySignal(SIGABRT),
                "(^|\n)engine/scenegraph/SGPort: assertion failed: destPort\n$");
}
