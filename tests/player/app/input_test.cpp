// Real X input through xdotool reaching the script's input functions.
#include <gtest/gtest.h>

#include "tests/player/app/PlayerProcess.h"

using namespace lk::test;

namespace {

class PlayerInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ok()) << "no Xvfb";
        player_ =
            std::make_unique<Player>(server_, std::vector<std::string>{makeBundle(dir_, "Input.app", {})});
        ASSERT_TRUE(player_->waitFor("play")) << player_->output();
    }
    void TearDown() override {
        if (player_) {
            player_->keys("key ctrl+q");
            EXPECT_EQ(player_->wait(), 0) << player_->output();
        }
    }

    // Sends xdotool keys, then a marker key ("F1" types nothing, so "z" closes each
    // sequence), and returns the input calls recorded in between.
    std::vector<std::string> inputFor(const std::string& keys) {
        std::size_t from = player_->record().size();
        player_->keys(keys + " key z");
        EXPECT_TRUE(player_->waitFor("keyUp z", from)) << keys;
        std::vector<std::string> lines = player_->record(), calls;
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i] == "keyDown z") break;
            if (lines[i].rfind("key", 0) == 0 || lines[i].rfind("mouse", 0) == 0) calls.push_back(lines[i]);
        }
        return calls;
    }

    XServer server_;
    TempDir dir_;
    std::unique_ptr<Player> player_;
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(PlayerInput, KeysReachTheScriptByName) {
    struct Case {
        std::string keys;
        Calls calls;
    };
    std::vector<Case> cases = {
        {"key a", {"keyDown a", "keyUp a"}},
        {"keydown a keydown a keydown a keyup a", {"keyDown a", "keyUp a"}}, // repeats dropped
        {"key Return key Tab key space key BackSpace",
         {"keyDown return", "keyUp return", "keyDown tab", "keyUp tab", "keyDown space", "keyUp space",
          "keyDown \x7f", "keyUp \x7f"}},
        {"key Up key Delete", {"keyDown up", "keyUp up", "keyDown delete", "keyUp delete"}},
        {"keydown 50 keydown a keyup a keyup 50",
         {"keyDown left shift", "keyDown A", "keyUp A", "keyUp left shift"}},
        // Shift keys by key code (50 left, 62 right): xdotool releases a shift keysym
        // through the first key of the shift modifier.
        {"keydown 50 keydown 62 keyup 62 keyup 50", {"keyDown left shift", "keyUp left shift"}},
        {"keydown 50 keydown 62 keyup 50 keyup 62", {"keyDown left shift", "keyUp right shift"}},
        {"key Caps_Lock key a key Caps_Lock",
         {"keyDown caps lock", "keyDown A", "keyUp A", "keyUp caps lock"}},
        {"keydown ctrl keydown x keyup x keyup ctrl", {"keyDown ctrl", "keyDown x", "keyUp x", "keyUp ctrl"}},
        {"key KP_Enter key KP_1", {"keyDown return", "keyUp return", "keyDown 1", "keyUp 1"}},
        {"key F5", {}}, // types no character
    };
    for (const Case& c : cases) EXPECT_EQ(inputFor(c.keys), c.calls) << c.keys;
}

TEST_F(PlayerInput, EscapeLeavesFullScreenAndIsStillPassedOn) {
    std::size_t from = player_->record().size();
    player_->keys("key F11");
    ASSERT_TRUE(player_->waitFor("setScreenSize 1280 1024", from)) << player_->output();
    // The window really changes its frame under the pointer, which the script sees
    // as mouse moves; only the keys matter here.
    auto keysOf = [](Calls calls) {
        std::erase_if(calls, [](const std::string& call) { return call.rfind("mouse", 0) == 0; });
        return calls;
    };
    EXPECT_EQ(keysOf(inputFor("key Escape")), (Calls{"keyDown esc", "keyUp esc"}));
    EXPECT_TRUE(player_->waitFor("setScreenSize 480 320", from + 1));
    // Alt+Return toggles too, and its Return is not passed on.
    EXPECT_EQ(keysOf(inputFor("key alt+Return")), (Calls{"keyDown alt", "keyUp alt"}));
    EXPECT_TRUE(player_->waitFor("setScreenSize 1280 1024", from + 2));
}

TEST_F(PlayerInput, MouseInViewCoordinatesFromTheLowerLeft) {
    const std::string& window = player_->window();
    std::size_t from = player_->record().size();
    player_->xdo("mousemove --window " + window + " 0 319 click 1");
    ASSERT_TRUE(player_->waitFor("mouseUp 0 0", from)) << player_->output();
    from = player_->record().size();
    player_->xdo("mousemove --window " + window + " 100 300 mousedown 1 mousemove --window " + window +
                 " 120 280 mouseup 1 click 3");
    ASSERT_TRUE(player_->waitFor("mouseUp 120 39", from));
    std::vector<std::string> lines = player_->record();
    Calls calls(lines.begin() + from, lines.end());
    Calls expected = {"mouseMoved 100 19", "mouseDown 100 19", "mouseMoved 120 39", "mouseUp 120 39"};
    EXPECT_EQ(calls, expected); // the right button is not passed on
}
