// larkspin-luac: its banner says whose chunks it writes, and what it writes the
// player plays.
#include <gtest/gtest.h>

#include "tests/player/app/PlayerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

using namespace lk::test;

namespace {

const std::string compiler = LK_BIN_DIR "/larkspin-luac";

TEST(LarkspinLuac, BannerNamesThePlayerAndTheNumberSize) {
    ToolRun run = runTool("larkspin-luac", "-v");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("larkspin-luac"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("for larkspin-player"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("4-byte float numbers"), std::string::npos) << run.output;
}

TEST(LarkspinLuac, AChunkItWritesPlaysInThePlayer) {
    XServer server;
    ASSERT_TRUE(server.ok()) << "no Xvfb";
    TempDir dir;
    std::string bundle = makeBundle(dir, "Compiled.app", {});
    std::string source =
        dir.write("engine.lua", readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        function play() note("compiled play", 0.5 + 0.25) callbacks.gameDidEnd() end
    )");
    std::string chunk = bundle + "/Contents/Resources/engine64.luo";
    Result compiled = runProgram({compiler, "-o", chunk, source}, {});
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    ASSERT_EQ(readFile(chunk).substr(0, 12), std::string("\x1bLuaQ\0\1\4\x08\4\4\0", 12));

    Result checked = runProgram({LK_BIN_DIR "/larkspin-player", "--check", bundle}, {});
    EXPECT_EQ(checked.status, 0) << checked.output;
    Player game(server, {bundle});
    EXPECT_TRUE(game.waitFor("compiled play 0.75")) << game.output();
    EXPECT_EQ(game.wait(), 0) << game.output();
}

} // namespace
