// A virtual game controller (SDL's, driven through the player's test FIFO)
// reaching the script as keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/player/app/PlayerProcess.h"

using namespace lk::test;

namespace {

using Calls = std::vector<std::string>;

class PlayerGamepad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ok()) << "no Xvfb"; }

    // Starts the player on a bundle with an optional controls file in its resources
    // and the player's own in config.
    void start(const std::string& bundleControls, const std::string& playerControls) {
        BundleLayout layout;
        layout.plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                       "<string>org.example.pad</string></dict></plist>";
        std::string bundle = makeBundle(dir_, "Pad.app", layout);
        if (!bundleControls.empty()) std::ofstream(bundle + "/Contents/Resources/controls") << bundleControls;
        if (!playerControls.empty()) dir_.write("config/larkspin/org.example.pad/controls", playerControls);
        std::string fifo = dir_.pathOf("pad");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        player_ = std::make_unique<Player>(
            server_, std::vector<std::string>{bundle},
            std::map<std::string, std::string>{{"LARKSPIN_TEST_GAMEPAD", fifo},
                                               {"XDG_CONFIG_HOME", dir_.pathOf("config")}});
        ASSERT_TRUE(player_->waitFor("play")) << player_->output();
        player_->keys(""); // the window has the focus, as a player's would
        pad_.open(fifo);
        ASSERT_TRUE(pad_.good());
    }
    void send(const std::string& lines) { pad_ << lines << std::flush; }
    // Plugs the controller in and waits until the player has taken it.
    void attach() {
        send("attach\n");
        ++attached_;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (takenCount() < attached_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(takenCount(), attached_) << player_->output();
    }
    int takenCount() const {
        std::string output = player_->output();
        int count = 0;
        for (auto at = output.find("plays as keys"); at != std::string::npos;
             at = output.find("plays as keys", at + 1))
            ++count;
        return count;
    }
    // Acts out lines, then the marker button "x" (mapped to the key "x" by each
    // test), and returns the key calls in between.
    Calls keysFor(const std::string& lines) {
        std::size_t from = player_->record().size();
        send(lines + "press x\nrelease x\n");
        EXPECT_TRUE(player_->waitFor("keyUp x", from)) << lines << player_->output();
        std::vector<std::string> record = player_->record();
        Calls calls;
        for (std::size_t i = from; i < record.size() && record[i] != "keyDown x"; ++i) {
            if (record[i].rfind("key", 0) == 0) calls.push_back(record[i]);
        }
        return calls;
    }
    void TearDown() override {
        if (!player_) return;
        pad_.close();
        player_->keys("key ctrl+q");
        EXPECT_EQ(player_->wait(), 0) << player_->output();
    }

    XServer server_;
    TempDir dir_;
    std::unique_ptr<Player> player_;
    std::ofstream pad_;
    int attached_ = 0;
};

} // namespace

TEST_F(PlayerGamepad, ButtonsAndTheLeftStickGiveTheDefaultKeys) {
    start("", "x = x\n");
    attach();
    struct Case {
        std::string lines;
        Calls calls;
    };
    std::vector<Case> cases = {
        {"press a\nrelease a\n", {"keyDown space", "keyUp space"}},
        {"press b\nrelease b\n", {"keyDown esc", "keyUp esc"}},
        {"press start\nrelease start\n", {"keyDown return", "keyUp return"}},
        {"press dpup\npress dpleft\nrelease dpup\nrelease dpleft\n",
         {"keyDown up", "keyDown left", "keyUp up", "keyUp left"}},
        {"press dpdown\nrelease dpdown\npress dpright\nrelease dpright\n",
         {"keyDown down", "keyUp down", "keyDown right", "keyUp right"}},
        // The stick: past the threshold presses, a small wobble changes nothing,
        // back near the centre releases; y grows downwards.
        {"axis leftx -30000\naxis leftx -20000\naxis leftx 0\n", {"keyDown left", "keyUp left"}},
        {"axis leftx 30000\naxis leftx 12000\naxis leftx 2000\n", {"keyDown right", "keyUp right"}},
        {"axis lefty -30000\naxis lefty 0\naxis lefty 30000\naxis lefty 0\n",
         {"keyDown up", "keyUp up", "keyDown down", "keyUp down"}},
        {"press leftshoulder\nrelease leftshoulder\n", {}}, // not mapped
    };
    for (const Case& c : cases) EXPECT_EQ(keysFor(c.lines), c.calls) << c.lines;
}

TEST_F(PlayerGamepad, ThePlayersMappingOverridesTheBundlesWhichOverridesTheDefaults) {
    start("# the game's own\na = z\nb = tab\nnonsense\n", "x = x\nb = none\nstart = up\n");
    attach();
    EXPECT_EQ(keysFor("press a\nrelease a\n"), (Calls{"keyDown z", "keyUp z"}));
    EXPECT_EQ(keysFor("press b\nrelease b\n"), Calls{});
    EXPECT_EQ(keysFor("press start\nrelease start\n"), (Calls{"keyDown up", "keyUp up"}));
    EXPECT_EQ(keysFor("press dpleft\nrelease dpleft\n"), (Calls{"keyDown left", "keyUp left"}));
    EXPECT_NE(player_->output().find("controls:4: not a control = key line: nonsense"), std::string::npos)
        << player_->output();
}

TEST_F(PlayerGamepad, UnpluggingReleasesHeldKeysAndAControllerPluggedInLaterPlays) {
    start("", "x = x\n");
    attach();
    EXPECT_EQ(keysFor("press dpright\n"), Calls{"keyDown right"});
    std::size_t from = player_->record().size();
    send("detach\n");
    EXPECT_TRUE(player_->waitFor("keyUp right", from)) << player_->output();
    attach();
    EXPECT_EQ(keysFor("press a\nrelease a\n"), (Calls{"keyDown space", "keyUp space"}));
}
