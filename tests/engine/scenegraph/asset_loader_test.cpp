/*
 * Runs scripts that hang asset loader nodes on sprites and checks when a loader asks the
 * AssetManager, by counting the entries of the script's calls table. Setting a name or calling
 * updateAll leads to a new request, while plain recomputing does not. The later tests cover what
 * must survive a request: the previous image, the caller's Lua stack, the stack of a finished
 * coroutine and the freeing of loaders after an error.
 */
#include <gtest/gtest.h>

#include "engine/scenegraph/nodes/SGAssetLoaderNode.h"
#include "tests/engine/scenegraph/GLSupport.h"
#include "tests/engine/scenegraph/LuaSupport.h"

using namespace lk::test;

namespace {

// An AssetManager that counts its calls and hands out images from a table.
const char* const assetManager = R"(
    calls = {}
    images = {}
    AssetManager = {}
    function AssetManager:imageForName(name)
        assert(self == AssetManager)
        calls[#calls + 1] = name
        return images[name]
    end
    function AssetManager:soundForName(name)
        calls[#calls + 1] = "sound:" .. name
    end
    function loader(name)
        local l = scenegraph.assetLoaderNode.new(scenegraph.IMAGE)
        l:setValueForPort(name, l.name, true)
        return l
    end
    function spriteOn(l)
        local s = scenegraph.spriteNode.new()
        s:connectPortTo(s.image, l, l.asset)
        s:setValueForPort(8, s.width, true)
        s:setValueForPort(8, s.height, true)
        root:addRenderNode(s)
        return s
    end
    root = scenegraph.renderEnvironmentNode.new()
)";

// gtest builds a new fixture for each test, so calls starts empty every time. The engine member
// must have run the assetManager script before SetUp, which stores into its images table.
class AssetLoader : public ::testing::Test {
protected:
    void SetUp() override {
        resetGL();
        texture = makeTexture(2, 2, 0xffffffff);
        runLua(engine,
               "images.hero = scenegraph.image.new(" + std::to_string(texture) + ", 2, 2, 2, 2, true)");
    }
    Engine engine{assetManager};
    GLuint texture = 0;
};

} // namespace

TEST_F(AssetLoader, FetchesOnceAndAgainWhenTheNameIsSet) {
    // Three frames cost one request. Setting the name again, even to the same text, counts as a
    // change and adds exactly one more, however many frames follow.
    runLua(engine, R"(
        hero = loader("hero")
        sprite = spriteOn(hero)
        root:compute() root:compute() root:compute()
        assert(#calls == 1 and calls[1] == "hero")
        hero:setValueForPort("hero", hero.name, true)
        root:compute() root:compute()
        assert(#calls == 2)
    )");
    // spriteOn sets a size but no position, so this relies on the 8 by 8 quad reaching the corner
    // pixel.
    EXPECT_EQ(glWindow().pixelAt(0, 0), 0xffffffffu) << "the sprite draws the fetched image";
}

TEST_F(AssetLoader, UpdateAllSelectsByName) {
    // The count goes 2, 3, 5, 7: one request per loader at first, one for the loader matching
    // "hero", then two for each call that selects both. "villain" has no image, but its requests
    // are counted all the same.
    runLua(engine, R"(
        a, b = loader("hero"), loader("villain")
        spriteOn(a) spriteOn(b)
        root:compute()
        assert(#calls == 2)
        scenegraph.assetLoaderNode.updateAll("hero")
        root:compute()
        assert(#calls == 3 and calls[3] == "hero")
        scenegraph.assetLoaderNode.updateAll()
        root:compute()
        assert(#calls == 5)
        scenegraph.assetLoaderNode.updateAll({})
        root:compute()
        assert(#calls == 7, "a non-text argument selects every loader")
    )");
}

TEST_F(AssetLoader, ANilAnswerKeepsThePreviousImage) {
    // The count of 2 shows that the manager was asked again and answered nil, so the image still
    // on the port is the one from the first request.
    runLua(engine, R"(
        hero = loader("hero")
        first = hero:valueForPort(hero.asset)
        images.hero = nil
        hero:setValueForPort("hero", hero.name, true)
        assert(hero:valueForPort(hero.asset) ~= nil and #calls == 2)
        hero:setValueForPort("", hero.name, true)
        hero:valueForPort(hero.asset)
        assert(#calls == 2, "an empty name fetches nothing")
    )");
}

TEST_F(AssetLoader, OtherTypesNeverCallAndTheStackIsKept) {
    lua_State* L = engine.L();
    lua_pushinteger(L, 42); // something of the caller's on the stack
    int top = lua_gettop(L);
    // Finding "sound:bang" as the first of two entries proves that the NUMBER loader made no
    // request before it.
    runLua(engine, R"(
        numbers = scenegraph.assetLoaderNode.new(scenegraph.NUMBER)
        numbers:setValueForPort("hero", numbers.name, true)
        numbers:valueForPort(numbers.asset)
        sounds = scenegraph.assetLoaderNode.new(scenegraph.SOUND)
        sounds:setValueForPort("bang", sounds.name, true)
        assert(sounds:valueForPort(sounds.asset) == nil)
        images = loader("hero")
        images:valueForPort(images.asset)
        assert(#calls == 2 and calls[1] == "sound:bang")
    )");
    // The height alone would miss a value popped and replaced by another, so the number itself is
    // checked too.
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
}

// A loader made inside a coroutine calls back into that coroutine's stack, which
// must outlive the coroutine object itself.
TEST_F(AssetLoader, ALoaderMadeInACoroutineOutlivesIt) {
    runLua(engine, R"(
        coroutine.wrap(function() hero = loader("hero") end)()
        collectgarbage("collect")
        assert(hero:valueForPort(hero.asset) ~= nil and #calls == 1)
    )");
}

// The asset manager's error passes out of updateAll to the script, and the
// loaders it was walking are freed once their handles go.
TEST_F(AssetLoader, AnErrorDuringUpdateAllLeavesTheLoadersCollectable) {
    std::size_t before = allAssetLoaderNodes().size();
    // Lua's error puts the source position in front of the text, so the message is searched for
    // "no hero" rather than compared. The name is set before the failing function is put in place,
    // and clearing hero drops the script's handle ahead of the collection.
    runLua(engine, R"(
        hero = loader("hero")
        function AssetManager:imageForName(name) error("no " .. name) end
        local ok, message = pcall(scenegraph.assetLoaderNode.updateAll, "hero")
        assert(not ok and message:find("no hero"), tostring(message))
        hero = nil
        collectgarbage("collect")
    )");
    EXPECT_EQ(allAssetLoaderNodes().size(), before);
}
