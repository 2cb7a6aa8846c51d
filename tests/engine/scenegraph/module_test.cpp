/*
 * Runs Lua scripts against the scenegraph module and checks the outcome from both sides: with
 * assert inside the scripts, and from C++ through node fields, retain counts, the release pool and
 * drawn output. Every test has an Engine of its own, and Lua globals carry nodes from one runLua
 * call to the next. Where C++ needs the object behind a handle, it reads the pointer stored in the
 * userdata while a global keeps that handle alive. The drawing tests load a projection first, then
 * compare feedback polygons or window pixels.
 */
#include <gtest/gtest.h>

#include "engine/scenegraph/SGNode.h"
#include "tests/engine/scenegraph/GLSupport.h"
#include "tests/engine/scenegraph/LuaSupport.h"

using namespace lk::test;

namespace {

// Copies the registry entries the module made into globals, so Lua can compare them.
void exposeRegistry(Engine& engine, std::initializer_list<const char*> names) {
    lua_State* L = engine.L();
    for (const char* name : names) {
        // The name nodeMT, for example, is looked up as scenegraph.nodeMT. The lookup pushes one
        // value and lua_setglobal pops it, so the stack stays level through the loop. An absent
        // entry becomes a nil global and fails the comparison in the script.
        lua_getfield(L, LUA_REGISTRYINDEX, (std::string("scenegraph.") + name).c_str());
        lua_setglobal(L, name);
    }
}

} // namespace

TEST(ScenegraphModule, ClassTablesRegistryNamesAndBaseKinds) {
    Engine engine;
    // Has to come before the script, which finds each metatable as a global, either by its own
    // name or through _G with MT added to the class name.
    exposeRegistry(engine, {"standardMT", "nodeMT", "renderEnvironmentNodeMT", "arithmeticNodeMT",
                            "assetLoaderNodeMT", "colorNodeMT", "particleSystemNodeMT", "replicatorNodeMT",
                            "soundListenerNodeMT", "soundPlayerNodeMT", "spriteNodeMT", "stringToImageNodeMT",
                            "wrapNodeMT"});
    // A class table doubles as the metatable of its instances, and its own metatable is the base
    // class, so a lookup goes from instance to class to base. That is how a.compute turns out to
    // be the function in sg.node. The attribute, clear and image types have no metatable of their
    // own: their instances use nodeMT or standardMT directly.
    runLua(engine, R"(
        local sg = scenegraph
        assert(sg.NIL == 0 and sg.STRING == 1 and sg.NUMBER == 2 and sg.INTEGER == 3)
        assert(sg.BOOLEAN == 4 and sg.COLOR == 5 and sg.SOUND == 6 and sg.IMAGE == 7)
        assert(type(sg.pushProjection) == "function" and type(sg.loadOrthoProjection) == "function")
        assert(sg.node == nodeMT and sg.node.__index == sg.node and getmetatable(sg.node) == nil)
        local kinds = {
            renderEnvironmentNode = nodeMT, arithmeticNode = nodeMT, assetLoaderNode = nodeMT,
            colorNode = nodeMT, particleSystemNode = nodeMT, soundListenerNode = nodeMT,
            soundPlayerNode = nodeMT, spriteNode = nodeMT, stringToImageNode = nodeMT,
            replicatorNode = renderEnvironmentNodeMT, wrapNode = renderEnvironmentNodeMT,
        }
        for name, base in pairs(kinds) do
            local class = sg[name]
            assert(class == _G[name .. "MT"], name)
            assert(getmetatable(class) == base, name)
            assert(class.__index == class and type(class.__gc) == "function", name)
        end
        assert(getmetatable(sg.attributeNode) == nil and sg.attributeNode.__gc == nil)
        assert(getmetatable(sg.attributeNode.new(sg.NUMBER)) == nodeMT)
        assert(getmetatable(sg.clearNode.new()) == nodeMT)
        assert(getmetatable(sg.image.new(0, 1, 1, 1, 1, false)) == standardMT)
        local a = sg.arithmeticNode.new()
        assert(a.output == 3 and a.compute == sg.node.compute)
        local r = sg.replicatorNode:new()
        assert(r.copies == 2 and r.addRenderNode == sg.renderEnvironmentNode.addRenderNode)
        assert(sg.spriteNode.verticalWrapping == 9 and sg.particleSystemNode.blendingMode == 20)
        assert(sg.wrapNode.wrapHeight == 5 and sg.soundPlayerNode.playing == 13)
        assert(sg.stringToImageNode.alignment == 6 and sg.soundListenerNode.gain == 2)
        assert(sg.assetLoaderNode.name == 1 and sg.colorNode.output == 4)
        assert(sg.sound.new("missing.ogg") == nil)
    )");
}

TEST(ScenegraphModule, SetValueForPortTextRules) {
    Engine engine;
    // A whole number is written without decimals and another with two, so 12 gives 12 and 2.5
    // gives 2.50. Text that reads as a number takes the same path, which turns 007 into 7, while
    // abc stays as it is. A table cannot become text and leaves the port empty. The last lines
    // reach 2.50 by a connection instead of a set.
    runLua(engine, R"(
        local s = scenegraph.attributeNode.new(scenegraph.STRING)
        local cases = {
            {12, "12"}, {12.25, "12.25"}, {2.5, "2.50"}, {true, "true"}, {false, "false"},
            {"abc", "abc"}, {"007", "7"}, {1/0, "inf"}, {"inf", "inf"},
        }
        for _, c in ipairs(cases) do
            s:setValueForPort(c[1], 0, true)
            assert(s:valueForPort(0) == c[2], tostring(c[1]) .. " gave " .. tostring(s:valueForPort(0)))
        end
        s:setValueForPort({}, 0, true)
        assert(s:valueForPort(0) == nil)
        local n = scenegraph.attributeNode.new(scenegraph.NUMBER)
        n:setValueForPort(2.5, 0, true)
        s:connectPortTo(0, n, 0)
        assert(s:valueForPort(0) == "2.50")
    )");
}

TEST(ScenegraphModule, NumericPortsAndUnreadableTypes) {
    Engine engine;
    // Integers drop the fraction towards zero, so -7.9 becomes -7, not -8. Text that is no number
    // counts as 0. Booleans follow Lua's idea of truth, where nil is false but 0 is true. A colour
    // port reads as nil, and so does an image port that holds no image.
    runLua(engine, R"(
        local sg = scenegraph
        local function roundTrip(type, value)
            local node = sg.attributeNode.new(type)
            node:setValueForPort(value, 0, true)
            return node:valueForPort(0)
        end
        assert(roundTrip(sg.INTEGER, 7) == 7)
        assert(roundTrip(sg.INTEGER, -7.9) == -7)
        assert(roundTrip(sg.NUMBER, "abc") == 0)
        assert(roundTrip(sg.NUMBER, "1.5") == 1.5)
        assert(roundTrip(sg.BOOLEAN, nil) == false)
        assert(roundTrip(sg.BOOLEAN, 0) == true)
        assert(sg.colorNode.new():valueForPort(sg.colorNode.output) == nil)
        assert(sg.spriteNode.new():valueForPort(sg.spriteNode.image) == nil)
    )");
}

// A nil clears a STRING port without marking: the reader downstream stays clean.
TEST(ScenegraphModule, NilClearsAStringPortWithoutMarking) {
    Engine engine;
    // The variables are globals so that s can be found again from C++ and by the second script.
    runLua(engine, R"(
        s = scenegraph.attributeNode.new(scenegraph.STRING)
        s:setValueForPort("abc", 0, true)
        reader = scenegraph.attributeNode.new(scenegraph.STRING)
        reader:connectPortTo(0, s, 0)
        assert(reader:valueForPort(0) == "abc")
        s:setValueForPort(nil, 0, true)
        assert(s:valueForPort(0) == nil)
    )");
    lua_State* L = engine.L();
    lua_getglobal(L, "s");
    // The userdata block holds a pointer to the node, not the node itself, hence the double
    // indirection. Popping the stack afterwards is harmless because the global s still refers to
    // the userdata.
    auto* node = *static_cast<SGNode**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // Cleared by hand, so that a 1 found afterwards can only come from the set that follows. That
    // set passes true and so asks for marking, yet a nil must leave the flag at 0.
    node->dirty = 0;
    runLua(engine, "s:setValueForPort(nil, 0, true)");
    EXPECT_EQ(node->dirty, 0u);
}

TEST(ScenegraphModule, ImageHandlesEachHoldAReference) {
    resetGL();
    GLuint texture = makeTexture(2, 2, 0xffffffff);
    Engine engine;
    // The first collection removes the temporary handle made for the set, leaving the port as the
    // image's only owner. Each valueForPort call then makes a new handle. Setting the held image
    // again swaps one reference of the port for another, so the count does not move.
    runLua(engine, "sprite = scenegraph.spriteNode.new()\n"
                   "sprite:setValueForPort(scenegraph.image.new(" +
                       std::to_string(texture) + R"(, 2, 2, 2, 2, true), sprite.image, true)
        collectgarbage("collect")
        first, second = sprite:valueForPort(sprite.image), sprite:valueForPort(sprite.image)
        assert(first ~= second and getmetatable(first) == getmetatable(second))
        sprite:setValueForPort(first, sprite.image, false)
    )");
    lua_State* L = engine.L();
    lua_getglobal(L, "first");
    auto* image = *static_cast<SGImage**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // One reference belongs to the sprite's port and one to each of the two handles.
    EXPECT_EQ(image->retainCount, 3u);
    runLua(engine, "first, second = nil, nil collectgarbage('collect')");
    // Dropping both handles leaves the port's reference, so the texture must survive until the
    // sprite itself is collected.
    EXPECT_TRUE(glIsTexture(texture));
    runLua(engine, "sprite = nil collectgarbage('collect')");
    EXPECT_FALSE(glIsTexture(texture));
}

TEST(ScenegraphModule, ThePoolIsEmptiedByComputeAndValueForPort) {
    Engine engine;
    runLua(engine, "node = scenegraph.arithmeticNode.new()");
    (new SGString("temporary"))->autorelease();
    // The temporary string belongs to the pool alone, and compute called from Lua has to empty the
    // pool before it returns.
    runLua(engine, "node:compute()");
    EXPECT_EQ(SGReleasePoolSize(), 0u);
    (new SGString("temporary"))->autorelease();
    runLua(engine, "node:setValueForPort(1, node.input1, true)");
    // A set does not empty the pool, so the string waits there until the next read.
    EXPECT_EQ(SGReleasePoolSize(), 1u);
    // With 1 on input1 and nothing on input2 the sum is 1, and this read also clears out the
    // waiting string.
    runLua(engine, "assert(node:valueForPort(node.output) == 1)");
    EXPECT_EQ(SGReleasePoolSize(), 0u);
}

// The engine is a member, so it is built before SetUp resets the GL state. A fresh pair is made
// for each test, and no Lua global or projection carries over.
class ModuleDrawing : public ::testing::Test {
protected:
    void SetUp() override { resetGL(); }
    Engine engine;
};

TEST_F(ModuleDrawing, MarkedAndQuietSetsOfASpritePosition) {
    // The compute at the end leaves the sprite clean at x = 100. Without it the sprite would still
    // be dirty, and the quiet set below would be drawn like a marked one.
    runLua(engine, R"(
        scenegraph.loadOrthoProjection(0, 480, 0, 320, -1, 1, 0, 0)
        root = scenegraph.renderEnvironmentNode.new()
        sprite = scenegraph.spriteNode.new()
        sprite:setValueForPort(20, sprite.width, true)
        sprite:setValueForPort(20, sprite.height, true)
        sprite:setValueForPort(100, sprite.x, true)
        sprite:setValueForPort(100, sprite.y, true)
        root:addRenderNode(sprite)
        root:compute()
    )");
    auto centreX = [&] {
        // Every call computes the scene again and captures its polygons. The sprite is 20 wide, so
        // its centre lies 10 to the right of its left edge.
        return quadBounds(captureFeedback([&] { runLua(engine, "root:compute()"); }), 0).minX + 10;
    };
    // The value is stored without marking, so the drawing stays at 100. The marked set that
    // follows replaces it, and 50 is never drawn.
    runLua(engine, "sprite:setValueForPort(50, sprite.x, false)");
    EXPECT_NEAR(centreX(), 100, 1e-3);
    runLua(engine, "sprite:setValueForPort(30, sprite.x, true)");
    EXPECT_NEAR(centreX(), 30, 1e-3);
}

TEST_F(ModuleDrawing, ViewAngleTurnsTheSceneAboutTheCentre) {
    runLua(engine, R"(
        scenegraph.pushProjection()
        scenegraph.loadOrthoProjection(0, 480, 0, 320, -1, 1, 0, 90)
        sprite = scenegraph.spriteNode.new()
        sprite:setValueForPort(290, sprite.x, true)
        sprite:setValueForPort(160, sprite.y, true)
        sprite:setValueForPort(10, sprite.width, true)
        sprite:setValueForPort(10, sprite.height, true)
        sprite:compute()
        scenegraph.popProjection()
    )");
    // The centre of the 480 by 320 view is (240, 160). The sprite lies 50 to the right of it at
    // (290, 160), and a turn of 90 degrees carries it 50 above, to (240, 210).
    EXPECT_EQ(glWindow().pixelAt(240, 210), 0xffffffffu);
    // The shift drops the alpha byte, so only the colour has to be black where the sprite would be
    // without the turn.
    EXPECT_EQ(glWindow().pixelAt(290, 160) >> 8, 0u);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Changing the projection must leave the modelview matrix selected, or later transforms would
    // alter the wrong matrix.
    EXPECT_EQ(mode, GL_MODELVIEW);
}
