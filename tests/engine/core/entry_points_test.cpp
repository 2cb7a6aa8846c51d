#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/LKAudioContext.h"
#include "engine/core/LKEntryPoints.h"
#include "tests/support/Capture.h"
#include "tests/support/Engine.h"

namespace {

using lk::test::captureStderr;
using lk::test::Engine;

// Every global records its name, its arguments with their types, and whether
// the engine state's audio context was current when it ran.
const char* recordingScript = R"(
log = {}
local function record(name)
  return function(...)
    local parts = {name}
    for i = 1, select('#', ...) do
      local v = select(i, ...)
      parts[#parts + 1] = type(v) .. ":" .. tostring(v)
    end
    if audioIsCurrent then parts[#parts + 1] = audioIsCurrent() and "audio" or "no-audio" end
    log[#log + 1] = table.concat(parts, " ")
  end
end
for _, name in ipairs({"accelerated", "mouseDown", "mouseUp", "mouseMoved", "touchDown", "touchUp",
                       "touchMoved", "keyDown", "keyUp", "update", "reset", "stop", "pause", "play",
                       "deviceOrientationChanged"}) do
  _G[name] = record(name)
end
function getInterfaceOrientation() return orientation end
game = {attributes = {displaySize = {width = {_value = 480.7}, height = {_value = -3.5}}},
        resolutionIndependence = 1, resolution = 2.9}
game.setNeedsToChangeScene = function(self, ...) record(self == game and "game:setNeedsToChangeScene" or "?")(...) end
)";

class EntryPoints : public ::testing::Test {
protected:
    EntryPoints() {
        // Another context is current when each call starts, so the log shows which
        // calls made the state's own context current.
        lua_pushlightuserdata(engine.L(), this);
        lua_pushcclosure(
            engine.L(),
            [](lua_State* L) {
                auto* self = static_cast<EntryPoints*>(lua_touserdata(L, lua_upvalueindex(1)));
                lua_pushboolean(L, LKAudioContextCurrent() == self->engine.state()->audioContext);
                return 1;
            },
            1);
        lua_setglobal(engine.L(), "audioIsCurrent");
    }
    ~EntryPoints() override { LKAudioContextClose(other); }

    std::string lastLog() { return engine.eval("log[#log]"); }

    Engine engine{recordingScript};
    LKAudioContext* other = LKAudioContextOpen();
};

TEST_F(EntryPoints, CallTheirGlobalWithArgumentsInOrder) {
    LK_State* s = engine.state();
    struct Case {
        std::function<void()> call;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {[&] { LK_Accelerated(s, 0.5f, -1, 2); }, "accelerated number:0.5 number:-1 number:2 no-audio"},
        {[&] { LK_MouseDown(s, 10, 20.25f); }, "mouseDown number:10 number:20.25 no-audio"},
        {[&] { LK_MouseUp(s, 1, 2); }, "mouseUp number:1 number:2 no-audio"},
        {[&] { LK_MouseMoved(s, 3, 4); }, "mouseMoved number:3 number:4 no-audio"},
        {[&] { LK_TouchDown(s, 1, 2, 3, 4); }, "touchDown number:1 number:2 number:3 number:4 no-audio"},
        {[&] { LK_TouchUp(s, 1, 2, 16777217, 5); },
         "touchUp number:1 number:2 number:1.67772e+07 number:5 no-audio"},
        {[&] { LK_TouchMoved(s, 5, 6, 7); }, "touchMoved number:5 number:6 number:7 no-audio"},
        {[&] { LK_KeyDown(s, "left"); }, "keyDown string:left no-audio"},
        {[&] { LK_KeyUp(s, "space"); }, "keyUp string:space no-audio"},
        {[&] { LK_Update(s, 0.016f); }, "update number:0.016 audio"},
        {[&] { LK_Reset(s); }, "reset audio"},
        {[&] { LK_Stop(s); }, "stop audio"},
        {[&] { LK_Pause(s); }, "pause audio"},
        {[&] { LK_Play(s); }, "play audio"},
        {[&] { LK_SetShouldChangeToScene(s, "Level 2"); },
         "game:setNeedsToChangeScene string:Level 2 boolean:false no-audio"},
        {[&] { LK_SetDeviceOrientation(s, 3, 1); },
         "deviceOrientationChanged number:3 boolean:true no-audio"},
        {[&] { LK_SetDeviceOrientation(s, 4, 0); },
         "deviceOrientationChanged number:4 boolean:false no-audio"},
    };
    for (const Case& c : cases) {
        LKAudioContextMakeCurrent(other);
        int top = lua_gettop(engine.L());
        c.call();
        EXPECT_EQ(lastLog(), c.logged);
        EXPECT_EQ(lua_gettop(engine.L()), top) << c.logged;
    }
}

TEST_F(EntryPoints, MissingGlobalIsReportedAndTheNextCallWorks) {
    ASSERT_TRUE(engine.run("mouseDown = nil"));
    auto err = captureStderr();
    LK_MouseDown(engine.state(), 1, 2);
    std::string text = err.text();
    EXPECT_EQ(text.rfind("Lua Error: ", 0), 0u);
    EXPECT_NE(text.find("attempt to call a nil value"), std::string::npos) << text;
    EXPECT_EQ(lua_gettop(engine.L()), 0);
    LK_MouseUp(engine.state(), 1, 2);
    EXPECT_EQ(lastLog(), "mouseUp number:1 number:2 no-audio");
}

TEST_F(EntryPoints, SceneChangeWithoutGameIsReported) {
    ASSERT_TRUE(engine.run("game = nil"));
    auto err = captureStderr();
    LK_SetShouldChangeToScene(engine.state(), "x");
    EXPECT_NE(err.text().find("Lua Error: "), std::string::npos);
    EXPECT_EQ(lua_gettop(engine.L()), 0);
}

TEST_F(EntryPoints, InterfaceOrientationIsTruncated) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {{"3", 3}, {"2.9", 2}, {"-1.5", -1}, {"nil", 0}, {"'x'", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(engine.run(std::string("orientation = ") + c.value));
        int top = lua_gettop(engine.L());
        EXPECT_EQ(LK_GetInterfaceOrientation(engine.state()), c.expected) << c.value;
        EXPECT_EQ(lua_gettop(engine.L()), top);
    }
}

TEST_F(EntryPoints, FailedInterfaceOrientationGivesZero) {
    ASSERT_TRUE(engine.run("function getInterfaceOrientation() error('no') end"));
    auto err = captureStderr();
    EXPECT_EQ(LK_GetInterfaceOrientation(engine.state()), 0);
    EXPECT_NE(err.text().find("Lua Error: "), std::string::npos);
}

TEST_F(EntryPoints, DisplayQueriesTruncateAndLeaveTheStack) {
    int top = lua_gettop(engine.L());
    int width = -1, height = -1;
    LK_GetIntendedDisplaySize(engine.state(), &width, &height);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, -3);
    EXPECT_EQ(LK_GetResolutionIndependence(engine.state()), 1);
    EXPECT_EQ(LK_GetTargetDisplayResolution(engine.state()), 2);
    EXPECT_EQ(lua_gettop(engine.L()), top);
}

TEST(DisplayQueries, ReadZeroForMissingLinks) {
    struct Case {
        const char* setup;
        int width, height, independence, resolution;
    };
    const Case cases[] = {
        {"game.resolution = nil game.resolutionIndependence = 'high'", 480, -3, 0, 0},
        {"game.attributes.displaySize.width = nil game.attributes.displaySize.height._value = nil", 0, 0, 1,
         2},
        {"game.attributes = nil", 0, 0, 1, 2},
        {"game.attributes = 5", 0, 0, 1, 2},
        {"game = nil", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Engine engine(recordingScript);
        ASSERT_TRUE(engine.run(c.setup));
        int top = lua_gettop(engine.L());
        int width = -1, height = -1;
        auto err = captureStderr();
        LK_GetIntendedDisplaySize(engine.state(), &width, &height);
        EXPECT_EQ(width, c.width) << c.setup;
        EXPECT_EQ(height, c.height) << c.setup;
        EXPECT_EQ(LK_GetResolutionIndependence(engine.state()), c.independence) << c.setup;
        EXPECT_EQ(LK_GetTargetDisplayResolution(engine.state()), c.resolution) << c.setup;
        EXPECT_EQ(err.text(), "") << c.setup;
        EXPECT_EQ(lua_gettop(engine.L()), top) << c.setup;
    }
}

} // namespace
