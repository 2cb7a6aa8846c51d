// The player on the desktop: its window icon, what a quit keeps, a scale that
// does not fit the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/player/app/PlayerProcess.h"
#include "tests/support/ImageTestSupport.h"

using namespace lk::test;
using namespace std::chrono_literals;

namespace {

class Desktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ok()) << "no Xvfb"; }
    XServer server_;
    TempDir dir_;
};

std::string bigEndian32(uint32_t value) {
    return {char(value >> 24), char(value >> 16 & 255), char(value >> 8 & 255), char(value & 255)};
}

// An .icns holding a PNG of each given side, each filled with its own colour.
std::string icnsOf(const TempDir& dir, const std::vector<std::pair<int, uint32_t>>& images) {
    std::string entries;
    for (auto [side, rgba] : images) {
        std::string png = dir.pathOf("entry.png");
        writePNG(png, side, side, true, [rgba](int, int) { return rgba; });
        std::string bytes = readFile(png);
        entries += "ic07" + bigEndian32(static_cast<uint32_t>(bytes.size() + 8)) + bytes;
    }
    return "icns" + bigEndian32(static_cast<uint32_t>(entries.size() + 8)) + entries;
}

// The window's _NET_WM_ICON as numbers: width, height, then ARGB pixels, row by row.
std::vector<unsigned long> iconOf(const XServer& server, Player& player) {
    std::string text =
        server.run("xprop -id " + player.window() + " -notype -f _NET_WM_ICON 32c ' = $0+\\n' _NET_WM_ICON");
    std::vector<unsigned long> numbers;
    auto eq = text.find(" = ");
    if (eq == std::string::npos) return numbers;
    std::istringstream in(text.substr(eq + 3));
    for (std::string item; std::getline(in, item, ',');) numbers.push_back(std::stoul(item));
    return numbers;
}

} // namespace

TEST_F(Desktop, TheWindowShowsTheBundlesIconElseThePlayersOwn) {
    struct Case {
        const char* what;
        const char* iconKey; // CFBundleIconFile; null: none
        std::string file;    // written as Contents/Resources/<name>
        std::string name;
        int side;        // of the icon the window shows
        uint32_t centre; // its centre pixel, ARGB; 0: the player's own (not checked)
    };
    std::string png = dir_.pathOf("icon.png");
    writePNG(png, 32, 32, true, [](int, int) { return 0x20C040FFu; });
    std::vector<Case> cases = {
        {"no icon named", nullptr, "", "", 64, 0},
        {"a PNG", "Game.png", readFile(png), "Game.png", 32, 0xFF20C040u},
        {"an .icns, its largest picture", "Game", icnsOf(dir_, {{16, 0xFF0000FFu}, {48, 0x0000FFFFu}}),
         "Game.icns", 48, 0xFF0000FFu},
        {"an .icns holding no PNG", "Broken.icns", "icns\0\0\0\x10ic07\0\0\0\x08", "Broken.icns", 64, 0},
        {"a name that climbs out", "../../Icon.png", "", "", 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BundleLayout layout;
        if (c.iconKey) {
            layout.plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key>"
                           "<string>Iconic</string><key>CFBundleIconFile</key><string>" +
                           std::string(c.iconKey) + "</string></dict></plist>";
        }
        std::string bundle =
            makeBundle(dir_, std::string("Icon") + std::to_string(&c - cases.data()) + ".app", layout);
        if (!c.name.empty()) {
            std::ofstream(bundle + "/Contents/Resources/" + c.name, std::ios::binary) << c.file;
        }
        Player player(server_, {bundle});
        ASSERT_TRUE(player.waitFor("play")) << player.output();
        std::vector<unsigned long> icon = iconOf(server_, player);
        ASSERT_GE(icon.size(), 2u);
        EXPECT_EQ(icon[0], static_cast<unsigned long>(c.side));
        EXPECT_EQ(icon[1], static_cast<unsigned long>(c.side));
        ASSERT_EQ(icon.size(), 2u + c.side * c.side);
        unsigned long centre = icon[2 + (c.side / 2) * c.side + c.side / 2];
        if (c.centre)
            EXPECT_EQ(centre, c.centre);
        else
            EXPECT_EQ(centre >> 24, 0xFFu) << "the player's own icon is opaque inside";
        player.keys("key ctrl+q");
        EXPECT_EQ(player.wait(), 0) << player.output();
    }
}

TEST_F(Desktop, CtrlQLosesNothingAScriptWroteOrPlayed) {
    std::string text = dir_.pathOf("notes.txt"), xml = dir_.pathOf("scores.xml"),
                wave = dir_.pathOf("out.wav");
    std::string conf = dir_.write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + wave + "\n");
    BundleLayout layout;
    // Files written and never closed, as a game that expects the process to end might.
    layout.engineScript = readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        function play()
            local notes = io.open(")" +
                          text + R"(", "w")
            for i = 1, 2000 do notes:write(string.format("line %04d\n", i)) end
            keptOpen = notes
            local w = xml.TextWriter.newToFile(")" +
                          xml + R"(")
            w:startDocument() w:startElement("scores") w:writeAttribute("best", "42") w:endElement()
            keptWriter = w
            note("written")
        end
    )";
    Player player(server_, {makeBundle(dir_, "Writer.app", layout)},
                  {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf}});
    ASSERT_TRUE(player.waitFor("written")) << player.output();
    std::this_thread::sleep_for(300ms); // some sound output
    player.keys("key ctrl+q");
    ASSERT_EQ(player.wait(), 0) << player.output();

    std::string notes = readFile(text);
    EXPECT_EQ(notes.size(), 2000u * 10);
    EXPECT_EQ(notes.substr(notes.size() - 10), "line 2000\n");
    EXPECT_NE(readFile(xml).find("<scores best=\"42\"/>"), std::string::npos) << readFile(xml);
    // A complete RIFF file: its sizes match what is on disk.
    std::string bytes = readFile(wave);
    ASSERT_GT(bytes.size(), 44u);
    auto le32 = [&](std::size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(4), bytes.size() - 8);
    std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(le32(data + 4), bytes.size() - data - 8);
    EXPECT_GT(le32(data + 4), 0u);
}

TEST_F(Desktop, AScaleLargerThanTheScreenIsLoweredWithOneLine) {
    Player player(server_, {"--scale", "5", makeBundle(dir_, "Big.app", {})});
    ASSERT_TRUE(player.waitFor("play")) << player.output();
    // 480 x 320 five times is 2400 x 1600; twice is the most a 1280 x 1024 screen holds.
    std::vector<int> frame = player.geometry();
    EXPECT_EQ(frame[2], 960);
    EXPECT_EQ(frame[3], 640);
    player.keys("key ctrl+q");
    EXPECT_EQ(player.wait(), 0);
    std::string output = player.output();
    std::string line = "larkspin-player: --scale 5 does not fit the 1280 x 1024 screen; using 2\n";
    auto at = output.find(line);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find("--scale", at + line.size()), std::string::npos) << "said once";
}
