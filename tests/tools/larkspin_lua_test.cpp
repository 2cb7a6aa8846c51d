#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace {

using lk::test::ToolRun;

ToolRun runTool(const std::string& arguments) { return lk::test::runTool("larkspin-lua", arguments); }

TEST(LarkspinLua, RunsAScriptWithTheEngineModules) {
    lk::test::TempDir dir;
    std::string script = dir.write("s.lua", R"(
        local t = createTable(4, 0) t[1] = "a"
        print(typeCode(t), #createTableT(t), arg[1], arg[2])
        a, b = callbacks.callExternalFunction() print("external", a, b)
    )");
    ToolRun run = runTool(script + " one two");
    EXPECT_EQ(run.status, 0) << run.output;
    // print() separates values with tabs, so this one search checks the type code, the length of
    // the created table and both command-line words.
    EXPECT_NE(run.output.find("5\t0\tone\ttwo\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("external\tnil\tnil\n"), std::string::npos) << run.output;
}

TEST(LarkspinLua, ExitStatusFollowsReportedErrors) {
    lk::test::TempDir dir;
    struct Case {
        const char* script;
        int status;
        const char* printed;
    };
    // Run-time and syntax errors both give status 1. In the fourth script gameDidEnd() ends the
    // process, so the second print() is not reached. In the last one error() is raised while the
    // argument is evaluated, before gameDidEnd() can be called.
    const Case cases[] = {
        {"print('fine')", 0, "fine\n"},
        {"error('broken')", 1, "Lua Error: "},
        {"x = = 1", 1, "Lua Error: "},
        {"print('before') callbacks.gameDidEnd() print('after')", 0, "before\n"},
        {"callbacks.gameDidEnd(error('late'))", 1, "late"},
    };
    for (const Case& c : cases) {
        // The same file is overwritten in each pass.
        ToolRun run = runTool(dir.write("case.lua", c.script));
        EXPECT_EQ(run.status, c.status) << c.script << "\n" << run.output;
        EXPECT_NE(run.output.find(c.printed), std::string::npos) << c.script << "\n" << run.output;
        EXPECT_EQ(run.output.find("after"), std::string::npos) << c.script;
    }
}

TEST(LarkspinLua, UsageErrors) {
    EXPECT_EQ(runTool("--help").status, 0);
    EXPECT_NE(runTool("--help").output.find("usage: larkspin-lua"), std::string::npos);
    // One line naming the mistake, not the whole help text.
    struct Case {
        const char* arguments;
        const char* line;
    };
    const Case cases[] = {
        {"", "no SCRIPT given"},
        {"--bogus x.lua", "unknown option --bogus"},
        {"--size 10 x.lua", "--size needs WxH in whole pixels, not 10"},
        {"--gl --size 64x32px x.lua", "--size needs WxH in whole pixels, not 64x32px"},
        {"--save", "--save needs a value"},
        {"--save '' x.lua", "--save needs a file name"},
        {"--screenshot out.png x.lua", "--screenshot needs --gl"},
    };
    for (const Case& c : cases) {
        ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.output, std::string("larkspin-lua: ") + c.line + "; try --help\n") << c.arguments;
    }
}

TEST(LarkspinLua, ScreenshotOfAGLWindow) {
    lk::test::TempDir dir;
    std::string script = dir.write("noop.lua", "print('drawn')");
    std::string png = dir.pathOf("shot.png");
    ToolRun run = runTool("--gl --size 64x32 --screenshot " + png + " " + script);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string bytes = lk::test::readFile(png);
    // The height field ends at byte 24, so the reads below stay inside the data.
    ASSERT_GT(bytes.size(), 24u);
    // Byte 0 of the PNG signature is not a letter, so the comparison starts at byte 1.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // Joins four bytes, highest first: 0, 0, 0, 64 gives 64. The step through uint8_t keeps bytes
    // above 127 from turning negative.
    auto be32 = [&](size_t at) {
        return (unsigned(uint8_t(bytes[at])) << 24) | (unsigned(uint8_t(bytes[at + 1])) << 16) |
               (unsigned(uint8_t(bytes[at + 2])) << 8) | unsigned(uint8_t(bytes[at + 3]));
    };
    // The signature takes 8 bytes and the header chunk's length and type 8 more, which puts the
    // width at 16 and the height at 20.
    EXPECT_EQ(be32(16), 64u);
    EXPECT_EQ(be32(20), 32u);
}

} // namespace

namespace {

TEST(LarkspinLua, ScriptsReachTheDateAndFileTools) {
    lk::test::TempDir dir;
    dir.write("game/level.xml", "<level/>");
    std::string script = dir.write("tools.lua", R"(
        function main(folder)
          local LKDate, NSDate = luaObjc.class("LKDate"), luaObjc.class("NSDate")
          print("first", LKDate:getTimeAsFloat())
          print("soft", LKDate:softFormatDate_(NSDate:dateWithTimeIntervalSinceNow_(-150)))
          print("soft", LKDate:softFormatDate_(NSDate:dateWithTimeIntervalSinceNow_(-30 * 3600)):sub(1, 13))
          local files = luaObjc.class("NSFileManager"):defaultManager()
          files:zipItemAtPath_toPath_error_(folder .. "/game", "game.zip", nil)
          files:createDirectoryIfNotExists_(folder .. "/out")
          files:unzipItemAtPath_toDirectory_error_(folder .. "/game.zip", folder .. "/out", nil)
          print("bool results give no value:", select('#', files:createDirectoryIfNotExists_(folder .. "/x")))
        end
    )");
    // The folder is passed as an argument and arrives as the parameter of the script's main().
    ToolRun run = runTool(script + " " + dir.path().string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("first\t0\n"), std::string::npos) << run.output;
    // 150 seconds are two and a half minutes, shown as 2.
    EXPECT_NE(run.output.find("soft\t2 minutes ago\n"), std::string::npos) << run.output;
    // The script keeps the first 13 characters, which is exactly "Yesterday at " without the clock
    // time.
    EXPECT_NE(run.output.find("soft\tYesterday at \n"), std::string::npos) << run.output;
    // select('#') counts the returned values, so 0 means none at all; a returned nil would count
    // as 1.
    EXPECT_NE(run.output.find("bool results give no value:\t0\n"), std::string::npos) << run.output;
    // The archive is created under a bare name but opened by its full path, so this also needs the
    // relative name to resolve inside the test's folder.
    EXPECT_EQ(lk::test::readFile(dir.pathOf("out/game/level.xml")), "<level/>");
    EXPECT_TRUE(std::filesystem::is_directory(dir.pathOf("x")));
}

} // namespace
