// Virtual time, frames written at ticks, the end after a number of ticks, a
// first Lua error ending the player, and input replayed at its ticks, on the
// real larkspin-player with the recording engine script.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/player/app/PlayerProcess.h"
#include "tests/support/SoundFiles.h"

using namespace lk::test;
using namespace std::chrono_literals;

namespace {

class TickSession : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ok()) << "no Xvfb"; }
    std::string bundle(const std::string& name, const std::string& update) {
        BundleLayout layout;
        layout.engineScript = recorderWithTimer(60) + "\nticks = 0\n" + update;
        return makeBundle(dir_, name, layout);
    }
    XServer server_;
    TempDir dir_;
};

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(start, 0) == 0) found.push_back(line);
    }
    return found;
}

std::string playerPath() { return std::string(LK_BIN_DIR) + "/larkspin-player"; }

} // namespace

// Every tick is one interval, and every clock the script reads says so, paced or not.
TEST_F(TickSession, FixedStepTicksAndClocksAdvanceByExactlyOneInterval) {
    std::string game = bundle("Clock.app", R"(
        function update(seconds)
            ticks = ticks + 1
            if ticks == 1 or ticks == 60 or ticks == 90 then
                note("tick", ticks, string.format("%.7f", seconds),
                     string.format("%.5f", platformWrappers.getSystemTime()),
                     string.format("%.5f", os.clock()), os.time() == 1704067200)
            end
            if seconds ~= 1 / 60 then note("uneven", seconds) end
        end
    )");
    for (const char* mode : {"--fixed-step", "--fixed-step=realtime"}) {
        SCOPED_TRACE(mode);
        Player player(server_, {mode, "--quit-after-ticks", "90", game});
        ASSERT_EQ(player.wait(30s), 0) << player.output();
        std::vector<std::string> lines = player.record();
        EXPECT_EQ(linesStartingWith(lines, "tick"),
                  (std::vector<std::string>{"tick 1 0.0166667 0.01667 0.01667 true",
                                            "tick 60 0.0166667 1.00000 1.00000 true",
                                            "tick 90 0.0166667 1.50000 1.50000 true"}));
        EXPECT_TRUE(linesStartingWith(lines, "uneven").empty());
    }
}

// The sound output is mixed by the ticks: a one-second sound plays for 60 ticks
// however fast they run, and not for a tick longer.
TEST_F(TickSession, FixedStepSoundPlaysForItsLengthInTicks) {
    std::string sound = dir_.pathOf("second.wav");
    writeWav(sound, 1, 44100, tone(44100, 1, 440, 0.5f));
    std::string game = bundle("Sound.app", R"(
        function update()
            ticks = ticks + 1
            if ticks == 1 then
                player = scenegraph.soundPlayerNode.new()
                player:setValueForPort(scenegraph.sound.new(os.getenv("LK_SOUND")), player.sound, true)
                player:setValueForPort(true, player.trigger, true)
                player:compute()
                player:setValueForPort(false, player.trigger, true)
            end
            player:compute()
            if ticks % 6 == 0 then note("playing", ticks, player:valueForPort(player.playing)) end
        end
    )");
    Player player(server_, {"--fixed-step", "--quit-after-ticks", "90", game}, {{"LK_SOUND", sound}});
    ASSERT_EQ(player.wait(30s), 0) << player.output();
    std::vector<std::string> expected;
    for (int tick = 6; tick <= 90; tick += 6)
        expected.push_back("playing " + std::to_string(tick) + " " + (tick <= 60 ? "1" : "0"));
    EXPECT_EQ(linesStartingWith(player.record(), "playing"), expected);
}

// Streamed music is refilled by the ticks that render it: a track ends at the
// tick its length says, on every run, and a looping one goes on.
TEST_F(TickSession, FixedStepMusicEndsAtTheSameTickOnEveryRun) {
    std::string game = bundle("Music.app", R"(
        local start = tonumber(os.getenv("LK_START"))
        function update()
            ticks = ticks + 1
            local wrappers = platformWrappers
            if ticks == start then
                wrappers.playMusic(os.getenv("LK_MUSIC"), tonumber(os.getenv("LK_LOOP")))
                note("started", wrappers.isMusicPlaying())
            elseif ticks > start and not ended and wrappers.isMusicPlaying() == 0 then
                ended = true
                note("ended", ticks)
            end
        end
    )");
    struct Case {
        const char* what;
        const char* mode;
        double seconds;
        int rate;
        int channels;
        long startTick;
        bool looping;
        long endTick; // 0: still playing when the player quits
    };
    const Case cases[] = {
        {"1 s stereo at 44.1 kHz from tick 1", "--fixed-step", 1.0, 44100, 2, 1, false, 61},
        {"the same, paced", "--fixed-step=realtime", 1.0, 44100, 2, 1, false, 61},
        {"0.5 s mono at 22.05 kHz from tick 30", "--fixed-step", 0.5, 22050, 1, 30, false, 60},
        {"0.7 s stereo at 48 kHz from tick 5", "--fixed-step", 0.7, 48000, 2, 5, false, 47},
        {"0.25 s looping", "--fixed-step", 0.25, 44100, 2, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string track = dir_.pathOf("track.ogg");
        int frames = static_cast<int>(c.seconds * c.rate);
        writeOgg(track, c.channels, c.rate, tone(frames, c.channels, 440, 0.5f, c.rate));
        std::vector<std::string> endings;
        for (int run = 0; run < 3; ++run) {
            Player player(server_, {c.mode, "--quit-after-ticks", "120", game},
                          {{"LK_MUSIC", track},
                           {"LK_START", std::to_string(c.startTick)},
                           {"LK_LOOP", c.looping ? "1" : "0"}});
            ASSERT_EQ(player.wait(30s), 0) << player.output();
            std::vector<std::string> lines = player.record();
            EXPECT_EQ(linesStartingWith(lines, "started"), std::vector<std::string>{"started 1"});
            std::vector<std::string> ended = linesStartingWith(lines, "ended");
            endings.push_back(ended.empty() ? "still playing" : ended.front());
        }
        EXPECT_EQ(endings[1], endings[0]);
        EXPECT_EQ(endings[2], endings[0]);
        if (c.endTick == 0) {
            EXPECT_EQ(endings[0], "still playing");
        } else {
            ASSERT_EQ(endings[0].rfind("ended ", 0), 0u) << endings[0];
            long endTick = std::stol(endings[0].substr(6));
            EXPECT_GE(endTick, c.endTick);
            EXPECT_LE(endTick, c.endTick + 1);
        }
    }
}

// os.date tells the virtual time when it is not given one, and formats a time given as it is.
TEST_F(TickSession, FixedStepDatesFollowTheVirtualClock) {
    std::string game = bundle("Date.app", R"(
        function update()
            ticks = ticks + 1
            if ticks == 1 or ticks == 60 or ticks == 150 then
                local now = os.date("*t")
                note("date", ticks, os.date("%H:%M:%S"), os.date(nil), os.date("!%Y-%m-%d %H:%M:%S"),
                     now.year, now.month, now.day, now.sec, os.date("!%H:%M:%S", 3600))
            end
            if ticks == 1 then
                note("odd formats", os.date("%"), "[" .. os.date("!") .. "]", os.date("100%% %Q"),
                     #os.date(string.rep("%Y", 1000)))
            end
        end
    )");
    for (const char* mode : {"--fixed-step", "--fixed-step=realtime"}) {
        SCOPED_TRACE(mode);
        Player player(server_, {mode, "--quit-after-ticks", "150", game}, {{"TZ", "UTC"}, {"LC_ALL", "C"}});
        ASSERT_EQ(player.wait(30s), 0) << player.output();
        EXPECT_EQ(linesStartingWith(player.record(), "date"),
                  (std::vector<std::string>{
                      "date 1 00:00:00 Mon Jan  1 00:00:00 2024 2024-01-01 00:00:00 2024 1 1 0 01:00:00",
                      "date 60 00:00:01 Mon Jan  1 00:00:01 2024 2024-01-01 00:00:01 2024 1 1 1 01:00:00",
                      "date 150 00:00:02 Mon Jan  1 00:00:02 2024 2024-01-01 00:00:02 2024 1 1 2 01:00:00"}));
        EXPECT_EQ(linesStartingWith(player.record(), "odd formats"),
                  std::vector<std::string>{"odd formats % [] 100% %Q 4000"});
    }
}

TEST_F(TickSession, ScreenshotsAtTicksHoldTheFrameShownAtThatTick) {
    std::string game = bundle("Shots.app", R"(
        function update()
            ticks = ticks + 1
            if ticks == 20 then clearColor = {0, 1, 0} resetScene() end
            Renderer:updateCurrentView(Renderer.view)
        end
    )");
    std::string early = dir_.pathOf("early.png"), late = dir_.pathOf("late.png"),
                again = dir_.pathOf("again.png");
    Player player(server_, {"--fixed-step", "--screenshot-at", "19:" + early, "--screenshot-at", "20:" + late,
                            "--screenshot-at", "20:" + again, "--quit-after-ticks", "30", game});
    ASSERT_EQ(player.wait(30s), 0) << player.output();
    Picture before = readPicture(early), after = readPicture(late);
    ASSERT_EQ(before.width, 480);
    ASSERT_EQ(after.height, 320);
    EXPECT_EQ(before.at(100, 100), 0x0080ffu);
    EXPECT_EQ(after.at(100, 100), 0x00ff00u);
    EXPECT_EQ(after.at(5, 5), 0xff0000u);
    EXPECT_EQ(readFile(again), readFile(late));

    // A tick that never comes, or a file that cannot be written, fails the run.
    struct Case {
        std::string shot;
        std::string message;
    };
    for (const Case& c : {Case{"500:" + dir_.pathOf("never.png"), "no frame was shown at the tick"},
                          Case{"5:" + dir_.pathOf("missing/shot.png"), "cannot write the screenshot"}}) {
        SCOPED_TRACE(c.shot);
        Player failing(server_,
                       {"--fixed-step", "--screenshot-at", c.shot, "--quit-after-ticks", "30", game});
        EXPECT_EQ(failing.wait(30s), 1) << failing.output();
        EXPECT_NE(failing.output().find(c.message), std::string::npos) << failing.output();
    }
}

TEST_F(TickSession, FailOnErrorEndsWithOneAtTheFirstLuaError) {
    std::string game = bundle("Error.app", R"(
        function update()
            ticks = ticks + 1
            note("tick", ticks)
            if ticks == 30 then error("broken at tick 30") end
        end
        function stackTrace() return "trace of the broken tick" end
    )");
    struct Case {
        bool failOnError;
        int status;
    };
    for (Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.failOnError);
        std::vector<std::string> args{"--fixed-step=realtime", "--quit-after-ticks", "90", game};
        if (c.failOnError) args.insert(args.begin(), "--fail-on-error");
        Player player(server_, args);
        EXPECT_EQ(player.wait(30s), c.status) << player.output();
        EXPECT_NE(player.output().find("broken at tick 30"), std::string::npos) << player.output();
        // The lines logged for the error are all out before the player ends.
        EXPECT_NE(player.output().find("trace of the broken tick"), std::string::npos) << player.output();
        std::vector<std::string> ticks = linesStartingWith(player.record(), "tick");
        ASSERT_FALSE(ticks.empty());
        if (c.failOnError) {
            // Paced ticks: the end comes well before the next ones would run.
            EXPECT_LT(ticks.size(), 40u) << ticks.back();
        } else {
            EXPECT_EQ(ticks.back(), "tick 90");
        }
    }
}

// Events reach the script before the tick after the one they were recorded at,
// the real input does not, and the player ends a grace after the last event.
TEST_F(TickSession, ReplayFeedsEventsAtTheirTicksAndIgnoresRealInput) {
    std::string game = bundle("Replay.app", R"(
        function update() ticks = ticks + 1 end
        local function stamped(name)
            return function(...) note("at", ticks, name, ...) end
        end
        keyDown, keyUp = stamped("keyDown"), stamped("keyUp")
        mouseDown, mouseUp, mouseMoved = stamped("mouseDown"), stamped("mouseUp"), stamped("mouseMoved")
        local lastUpdate = update
        function update() lastUpdate() if ticks % 50 == 0 then note("ticks", ticks) end end
    )");
    std::string recording = dir_.write("input.txt", "# made by hand\n"
                                                    "0 keyDown space\n"
                                                    "10 keyDown left shift\n"
                                                    "10 keyUp left shift\n"
                                                    "\n"
                                                    "25 mouseMoved 10.5 300\n"
                                                    "25 mouseDown 10.5 300\n"
                                                    "26 mouseUp 11 299\n"
                                                    "40 keyDown \\x5C\n"
                                                    "40 keyUp \\xC3\\xA9\n");
    Player player(server_, {"--fixed-step=realtime", "--replay", recording, game});
    ASSERT_TRUE(player.waitFor("ticks 50", 0, 30s)) << player.output();
    player.keys("key a");
    EXPECT_EQ(player.wait(30s), 0) << player.output();
    std::vector<std::string> lines = player.record();
    EXPECT_EQ(
        linesStartingWith(lines, "at"),
        (std::vector<std::string>{"at 0 keyDown space", "at 10 keyDown left shift", "at 10 keyUp left shift",
                                  "at 25 mouseMoved 10.5 300", "at 25 mouseDown 10.5 300",
                                  "at 26 mouseUp 11 299", "at 40 keyDown \\", "at 40 keyUp \xC3\xA9"}));
    // 40 + 120 ticks of grace.
    EXPECT_EQ(linesStartingWith(lines, "ticks").back(), "ticks 150");
}

TEST_F(TickSession, RecordingHoldsTheInputTheScriptGotWithItsTick) {
    std::string game = bundle("Record.app", R"(
        function update() ticks = ticks + 1 if ticks == 30 then note("ready") end end
        local noteKey = keyDown
        function keyDown(name) note("at", ticks) noteKey(name) end
    )");
    std::string recording = dir_.pathOf("input.txt");
    Player player(server_, {"--fixed-step=realtime", "--record-input", recording, game});
    ASSERT_TRUE(player.waitFor("ready", 0, 30s)) << player.output();
    player.keys("key x shift+Right");
    ASSERT_TRUE(player.waitFor("keyUp right", 0, 10s)) << readFile(player.recordPath());
    player.xdo("mousemove --window " + player.window() + " 100 20");
    ASSERT_TRUE(player.waitFor("mouseMoved 100 299", 0, 10s)) << player.output();
    player.keys("key ctrl+q");
    EXPECT_EQ(player.wait(20s), 0) << player.output();

    std::vector<std::string> events;
    std::vector<long> ticks;
    std::istringstream lines(readFile(recording));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        events.push_back(line.substr(line.find(' ') + 1));
        ticks.push_back(std::stol(line));
    }
    // Just what the script got, in its order.
    std::vector<std::string> received;
    for (const std::string& line : player.record()) {
        if (line.rfind("key", 0) == 0 || line.rfind("mouse", 0) == 0) received.push_back(line);
    }
    // The control key of the quit chord may be handed over in the player's last tick,
    // after the script's last call.
    for (std::vector<std::string>* list : {&events, &received}) {
        if (!list->empty() && list->back() == "keyDown ctrl") list->pop_back();
    }
    EXPECT_EQ(events, received);
    for (const char* event :
         {"keyDown x", "keyUp x", "keyDown left shift", "keyDown right", "mouseMoved 100 299"}) {
        EXPECT_NE(std::find(events.begin(), events.end(), event), events.end()) << event;
    }
    // The tick written is the one the script was at when it got the key.
    std::vector<std::string> got = linesStartingWith(player.record(), "at");
    ASSERT_FALSE(got.empty());
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(ticks[0], 30);
    EXPECT_EQ(got[0], "at " + std::to_string(ticks[0]));
}

TEST_F(TickSession, ADamagedRecordingStopsWithOneLineNamingItsLine) {
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"0 keyDown a\nsoon keyDown b\n", 2},
        {"# header\n\n3 keyDown\n", 3},
        {"3 jump a\n", 1},
        {"3 mouseMoved 1\n", 1},
        {"3 mouseMoved 1 2 3\n", 1},
        {"3 mouseDown 1 nan\n", 1},
        {"9 keyDown a\n3 keyDown b\n", 2},
        {"-1 keyDown a\n", 1},
        {"1 keyDown \\x4\n", 1},
        {std::string("1 keyDown a\n2 keyDown \0\n", 24), 2},
    };
    std::string game = bundle("Damaged.app", "function update() end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string recording = dir_.write("damaged.txt", c.text);
        Result result =
            runProgram({playerPath(), "--replay", recording, game}, {{"DISPLAY", server_.display()}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        EXPECT_EQ(result.output.rfind(
                      "larkspin-player: " + recording + " line " + std::to_string(c.line) + ": ", 0),
                  0u)
            << result.output;
    }
    Result missing = runProgram({playerPath(), "--replay", dir_.pathOf("none.txt"), game}, {});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot read the input recording"), std::string::npos) << missing.output;
}

TEST_F(TickSession, UsageErrorsOfTheTickOptions) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--screenshot-at", "10"},
                                          {"--screenshot-at", "x:a.png"},
                                          {"--screenshot-at", "10:"},
                                          {"--screenshot-at", "-1:a.png"},
                                          {"--screenshot-at", "0:a.png"},
                                          {"--quit-after-ticks", "0"},
                                          {"--quit-after-ticks", "ten"},
                                          {"--quit-after-ticks"},
                                          {"--fixed-step=sometimes"},
                                          {"--record-input", "a.txt", "--replay", "b.txt"}}) {
        args.insert(args.begin(), playerPath());
        Result result = runProgram(args, {});
        EXPECT_EQ(result.status, 2) << args[1];
        EXPECT_EQ(result.output.rfind("larkspin-player: ", 0), 0u) << result.output;
    }
}
