// The game view's key and modifier mapping against a real engine state, with the
// writable key-name settings.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "engine/bridge/LKLuaState.h"
#include "platform/window/HiddenGLWindow.h"
#include "platform/window/KeyTranslation.h"
#include "player/app/LKGameView.h"
#include "player/classes/PlayerClasses.h"
#include "tests/support/TempDir.h"

namespace {

class GameView : public ::testing::Test {
protected:
    void SetUp() override {
        lk::registerPlayerClasses();
        lk::registerGameViewClass();
        std::string script = dir_.write("engine.lua", R"(
            calls = {}
            local function record(kind) return function(...) calls[#calls + 1] = kind .. " " .. table.concat({...}, " ") end end
            keyDown, keyUp, modifierDown, modifierUp = record("keyDown"), record("keyUp"), record("modifierDown"), record("modifierUp")
            mouseDown, mouseMoved = record("mouseDown"), record("mouseMoved")
            Renderer = {updateCurrentView = function(self, view)
                calls[#calls + 1] = "updateCurrentView " .. tostring(self == Renderer) .. " " .. type(view)
            end}
        )");
        state_ = LKLuaState::initWithEnginePath(script, std::nullopt);
        view_ = LKGameView::initWithFrame(nullptr, 480, 320);
        view_->setLuaState(state_.get());
    }
    void TearDown() override {
        LKSpaceKeycode = "space";
        LKKeyDownFunction = "keyDown";
        LKKeyUpFunction = "keyUp";
    }
    std::string calls() { return state_->evaluateExpression("table.concat(calls, ', ')"); }
    void key(uint16_t character, bool repeat = false) {
        LKKeyEvent event;
        event.character = character;
        event.isRepeat = repeat;
        view_->keyDown(event);
    }

    lk::test::TempDir dir_;
    lk::Ref<LKLuaState> state_;
    lk::Ref<LKGameView> view_;
};

} // namespace

TEST_F(GameView, CharactersBecomeKeyNames) {
    for (int c :
         {32, 10, 13, 9, 27, 0xF700, 0xF701, 0xF702, 0xF703, 0xF728, 127, int('a'), int('A'), 0x00e9}) {
        key(static_cast<uint16_t>(c));
    }
    key('x', true); // a repeat
    key(0);         // no character
    EXPECT_EQ(calls(), "keyDown space, keyDown return, keyDown return, keyDown tab, keyDown esc, keyDown up, "
                       "keyDown down, keyDown left, keyDown right, keyDown delete, keyDown \x7f, keyDown a, "
                       "keyDown A, keyDown \xc3\xa9");
}

TEST_F(GameView, KeyNameAndFunctionSettingsAreWritable) {
    LKSpaceKeycode = "space bar";
    LKKeyDownFunction = "modifierDown";
    LKKeyUpFunction = "modifierUp";
    key(32);
    view_->flagsChanged(lk::ModifierShift | LKLeftShiftModifierKeyMask);
    view_->flagsChanged(0);
    EXPECT_EQ(calls(), "keyDown space bar, modifierDown left shift, modifierUp left shift");
}

TEST_F(GameView, ModifierFlagChangesPressAndReleaseEachKeyOnce) {
    using namespace lk;
    const uint64_t left = ModifierShift | ModifierLeftShift, both = left | ModifierRightShift;
    for (uint64_t flags : {uint64_t(ModifierCapsLock), uint64_t(0), left, both, left, uint64_t(0),
                           ModifierControl | ModifierOption, uint64_t(ModifierCommand), uint64_t(0)}) {
        view_->flagsChanged(flags);
    }
    EXPECT_EQ(calls(),
              "keyDown caps lock, keyUp caps lock, keyDown left shift, keyUp left shift, keyDown ctrl, "
              "keyDown alt, keyUp ctrl, keyUp alt, keyDown cmd, keyUp cmd");
    EXPECT_EQ(view_->previousModifierFlags(), 0u);
}

TEST_F(GameView, WithoutALuaStateNothingIsCalled) {
    view_->setLuaState(nullptr);
    key('a');
    view_->mouseDown(1, 2);
    view_->updateScreenSize(10, 20);
    view_->setLuaState(state_.get());
    view_->mouseDragged(3, 4);
    EXPECT_EQ(calls(), "mouseMoved 3 4");
}

TEST_F(GameView, RedrawsClearToBlackWhileDisabledAndAskTheRendererOtherwise) {
    lk::HiddenGLWindow window(8, 8);
    ASSERT_TRUE(window.ok()) << window.error();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    view_->drawRect();
    EXPECT_EQ(window.pixelAt(4, 4), 0x000000ffu);
    EXPECT_EQ(calls(), "");

    view_->setDrawingEnabled(true);
    view_->drawRect();
    view_->setIsDrawingOnSeperateThread(true);
    view_->drawRect();
    EXPECT_EQ(calls(), "updateCurrentView true table");
}
