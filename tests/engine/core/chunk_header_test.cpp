#include <gtest/gtest.h>

#include <string>

#include "engine/core/LKChunkHeader.h"
#include "engine/core/LKState.h"
#include "tests/support/Capture.h"
#include "tests/support/TempDir.h"

namespace {

std::string header(unsigned char numberSize, unsigned char sizeT = 8, unsigned char integral = 0,
                   unsigned char version = 0x51, unsigned char endian = 1) {
    const unsigned char bytes[] = {0x1b,   'L', 'u',   'a', version,    0,
                                   endian, 4,   sizeT, 4,   numberSize, integral};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

std::string problem(const std::string& bytes) {
    return LKChunkHeaderProblem(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(ChunkHeader, NamesWhatTheGameWasBuiltFor) {
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {header(4), ""},
        {"print('source text')", ""},
        {header(8), "compiled for 8-byte numbers; this player reads games built with 4-byte numbers"},
        {header(4, 4),
         "compiled for 4-byte sizes (size_t); this player reads games built with 8-byte sizes (size_t)"},
        {header(4, 8, 1), "compiled for integer numbers; this player reads games built with float numbers"},
        {header(4, 8, 0, 0x52), "compiled for Lua 5.2; this player reads Lua 5.1 chunks"},
        {header(4, 8, 0, 0x51, 0), "compiled for big-endian machines; this player reads little-endian games"},
        {header(4).substr(0, 7), "truncated chunk header (7 bytes)"},
    };
    // Every refusal ends in the fix.
    const std::string fix = "; compile it with larkspin-luac";
    for (const Case& c : cases) EXPECT_EQ(problem(c.bytes), c.message.empty() ? c.message : c.message + fix);
}

TEST(ChunkHeader, AnEngineScriptForDoubleNumbersIsRefusedWithItsReason) {
    lk::test::TempDir dir;
    std::string path = dir.write("engine64.luo", header(8) + std::string(64, '\0'));
    auto err = lk::test::captureStderr();
    LK_State* state = LK_NewState(0);
    LK_Init(state, path.c_str(), nullptr);
    LK_DestroyState(state);
    std::string text = err.text();
    EXPECT_NE(text.find("Lua Error: " + path +
                        ": compiled for 8-byte numbers; this player reads games built with 4-byte numbers"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("bad header"), std::string::npos);
}

TEST(ChunkHeader, OurOwnCompilerWritesAHeaderWeRead) {
    lk::test::TempDir dir;
    std::string source = dir.write("a.lua", "x = 1");
    std::string chunk = dir.pathOf("a.luo");
    ASSERT_EQ(std::system((std::string(LK_BIN_DIR "/luac") + " -o " + chunk + " " + source).c_str()), 0);
    EXPECT_EQ(LKChunkFileProblem(chunk.c_str()), "");
}

} // namespace
