// What a game maker is told through the real larkspin-player binary: one line
// per mistake with the right exit status, a traceback after a Lua error,
// repeated errors written once, saves that never mix, --check without sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/player/app/PlayerProcess.h"
#include "tests/support/Capture.h"
#include "tests/support/SoundFiles.h"

using namespace lk::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string player = LK_BIN_DIR "/larkspin-player";
const std::string recorder = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua");

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class MakerMessages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ok()) << "no Xvfb"; }

    std::map<std::string, std::string> env() {
        return {{"DISPLAY", server_.display()},
                {"XDG_CACHE_HOME", dir_.pathOf("cache")},
                {"XDG_DATA_HOME", dir_.pathOf("data")},
                {"LK_RECORD", dir_.pathOf("record.txt")}};
    }

    XServer server_;
    TempDir dir_;
};

TEST_F(MakerMessages, EachMistakeGetsOneLineAndItsStatus) {
    std::string game = makeBundle(dir_, "Game.app", {});
    std::string file = dir_.write("engine.lua", "print('a script, not a bundle')");
    std::string fakeZip = dir_.write("Game.zip", "cut short");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;
    };
    std::vector<Case> cases = {
        {{"--bogus", game}, 2, "unknown option --bogus; try --help"},
        {{"--quit-after"}, 2, "--quit-after needs a value; try --help"},
        {{""}, 2, "no game bundle at ''; try --help"},
        {{"--screenshot", "", game}, 2, "--screenshot needs a file name; try --help"},
        {{"--stats-file", "", game}, 2, "--stats-file needs a file name; try --help"},
        {{"--record-input", "", game}, 2, "--record-input needs a file name; try --help"},
        {{"--record-video", "", game}, 2, "--record-video needs a file name; try --help"},
        {{"--replay", "", game}, 2, "--replay needs a file name; try --help"},
        {{game, game}, 2, "only one bundle can be played"},
        {{"--check"}, 2, "--check needs a bundle; try --help"},
        {{dir_.pathOf("Nowhere.app")},
         1,
         "no game bundle at " + dir_.pathOf("Nowhere.app") + ": nothing is there"},
        {{file}, 1, file + " is a file, not a game bundle"},
        {{fakeZip}, 1, fakeZip + " is named .zip but is not a zip archive"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{player};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.line);
        Result result = runProgram(argv, env());
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_EQ(lineCount(result.output), 1) << result.output;
        EXPECT_EQ(result.output.rfind("larkspin-player: " + c.line, 0), 0u) << result.output;
    }
}

TEST_F(MakerMessages, ABundleWithoutAGameProjectSaysWhichFolderLacksOne) {
    BundleLayout layout;
    layout.gameProject = false;
    std::string bundle = makeBundle(dir_, "Empty.app", layout);
    std::string resources = bundle + "/Contents/Resources";
    Result played = runProgram({player, bundle}, env());
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_EQ(lineCount(played.output), 1) << played.output;
    EXPECT_NE(played.output.find(resources + ": holds no game project"), std::string::npos) << played.output;

    Result checked = runProgram({player, "--check", bundle}, env());
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_NE(checked.output.find("holds no game project"), std::string::npos) << checked.output;
    EXPECT_NE(checked.output.find("1 problem"), std::string::npos) << checked.output;
}

TEST_F(MakerMessages, CheckOpensNoSoundDevice) {
    std::string bundle = makeBundle(dir_, "Beeps.app", {});
    writeWav(bundle + "/Contents/Resources/game.gameproj/beep.wav", 1, 44100, tone(4410, 1, 440, 0.5f));
    // OpenAL Soft's wave backend creates its file when a device opens.
    std::string output = dir_.pathOf("opened.wav");
    std::string config = dir_.write("alsoft.conf", "[wave]\nfile=" + output + "\n");
    auto environment = env();
    environment["ALSOFT_DRIVERS"] = "wave";
    environment["ALSOFT_CONF"] = config;
    Result checked = runProgram({player, "--check", bundle}, environment);
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_FALSE(fs::exists(output));
    std::string lower = checked.output;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("sound"), std::string::npos) << checked.output;
    EXPECT_EQ(lower.find("audio"), std::string::npos) << checked.output;
}

TEST_F(MakerMessages, AnErrorInEveryFrameIsWrittenOnce) {
    BundleLayout layout;
    layout.engineScript = recorderWithTimer(60) + R"(
        function update(seconds) error("boom in update") end
    )";
    Player game(server_, {makeBundle(dir_, "Boom.app", layout)}, env());
    ASSERT_TRUE(game.waitForOutput("Lua Error: ")) << game.output();
    // Three seconds of failing frames from the first one on.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(game.closeWindow());
    EXPECT_EQ(game.wait(), 0) << game.output();
    std::string out = game.output();
    // About 180 failed frames of three lines each without the collapse. The three
    // lines of one failed frame form a cycle: written twice, then counted.
    EXPECT_LT(lineCount(out), 30) << out;
    EXPECT_EQ(countOf(out, "Lua Error: "), 2) << out;
    EXPECT_GE(countOf(out, "repeated "), 1) << out;
}

TEST_F(MakerMessages, ALuaErrorIsFollowedByATracebackUnlessTheScriptHasStackTrace) {
    const std::string deep = R"(
        function first() second() end
        function second() third() end
        function third() error("three calls deep") end
        function play() first() end
    )";
    struct Case {
        std::string extra;
        bool traceback;
    };
    for (const Case& c :
         {Case{"", true}, Case{"function stackTrace() return 'traced by the game' end", false}}) {
        SCOPED_TRACE(c.traceback ? "without stackTrace" : "with stackTrace");
        BundleLayout layout;
        layout.engineScript = recorder + deep + c.extra;
        Player game(server_, {makeBundle(dir_, c.traceback ? "Deep.app" : "Traced.app", layout)}, env());
        // The traceback's heading and its six levels, or the game's own trace.
        ASSERT_TRUE(game.waitForOutput(c.traceback ? "stack traceback:(\\n\\t.*){6}" : "Error: traced"))
            << game.output();
        ASSERT_TRUE(game.closeWindow());
        EXPECT_EQ(game.wait(), 0) << game.output();
        std::string out = game.output();
        std::smatch error;
        ASSERT_TRUE(std::regex_search(out, error, std::regex(R"(Lua Error: \S*:(\d+): three calls deep)")))
            << out;
        if (!c.traceback) {
            EXPECT_EQ(out.find("stack traceback:"), std::string::npos) << out;
            EXPECT_NE(out.find("Error: traced by the game"), std::string::npos) << out;
            continue;
        }
        std::size_t errorLine = out.find("\n", out.find("] Error: "));
        std::size_t traceback = out.find("stack traceback:");
        ASSERT_NE(traceback, std::string::npos) << out;
        EXPECT_GT(traceback, errorLine) << "the traceback follows the two error lines:\n" << out;
        std::vector<int> lines;
        for (const char* name : {"third", "second", "first"}) {
            std::smatch level;
            std::string rest = out.substr(traceback);
            ASSERT_TRUE(std::regex_search(
                rest, level, std::regex(std::string(R"(\t\S*:(\d+): in function ')") + name + "'")))
                << name << " in\n"
                << out;
            lines.push_back(std::stoi(level[1]));
        }
        EXPECT_EQ(lines[0], std::stoi(error[1])); // third is where error was called
        EXPECT_EQ(lines[1] + 1, lines[0]);
        EXPECT_EQ(lines[2] + 1, lines[1]);
    }
}

TEST_F(MakerMessages, TwoGamesStartedFromTheirOwnFoldersKeepTheirOwnSaves) {
    const std::string script = recorder + R"(
        function play()
            note(NAME, tostring(database.loadValueForKey("owner")))
            database.storeValueForKey(NAME, "owner")
            callbacks.gameDidEnd()
        end
    )";
    std::vector<std::string> names{"One", "Two"};
    for (int run = 0; run < 2; ++run) {
        for (const std::string& name : names) {
            BundleLayout layout;
            layout.app = false;
            layout.engineScript = "NAME = '" + name + "'\n" + script;
            std::string folder = dir_.pathOf(name);
            if (run == 0) folder = makeBundle(dir_, name, layout);
            Result result =
                runProgram({"/bin/sh", "-c", "cd '" + folder + "' && exec '" + player + "' ."}, env());
            EXPECT_EQ(result.status, 0) << result.output;
        }
    }
    std::vector<std::string> record;
    std::istringstream in(readFile(dir_.pathOf("record.txt")));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("One ", 0) == 0 || line.rfind("Two ", 0) == 0) record.push_back(line);
    }
    EXPECT_EQ(record, (std::vector<std::string>{"One nil", "Two nil", "One One", "Two Two"}));
    EXPECT_TRUE(fs::is_regular_file(dir_.pathOf("data/larkspin/One/save.data")));
    EXPECT_TRUE(fs::is_regular_file(dir_.pathOf("data/larkspin/Two/save.data")));
}

TEST_F(MakerMessages, AZippedGameSavesUnderTheNameInsideItNotTheContentHash) {
    const std::string script = recorder + R"(
        function play() database.storeValueForKey(1, "played") callbacks.gameDidEnd() end
    )";
    struct Case {
        std::string zip;
        std::string bundle; // zipped as it is
        bool app;
        std::string folder; // expected below data/larkspin
    };
    for (const Case& c :
         {Case{"Packed.zip", "Inner.app", true, "Inner"}, Case{"Flat.zip", "flat", false, "Flat"}}) {
        SCOPED_TRACE(c.zip);
        BundleLayout layout;
        layout.app = c.app;
        layout.engineScript = script;
        std::string bundle = makeBundle(dir_, c.bundle, layout);
        // A resources folder is zipped with its files at the archive's top.
        std::string from = c.app ? dir_.path().string() : bundle;
        std::string what = c.app ? c.bundle : ".";
        ASSERT_EQ(std::system(("cd '" + from + "' && zip -qry '" + dir_.pathOf(c.zip) + "' " + what).c_str()),
                  0);
        Result result = runProgram({player, dir_.pathOf(c.zip)}, env());
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(fs::is_regular_file(dir_.pathOf("data/larkspin/" + c.folder + "/save.data")))
            << result.output;
    }
}

} // namespace
