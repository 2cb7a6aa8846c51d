// Zipped games that try to fill the disk or break the cache, through the real
// player: --check and start-up unpack the archive before anything else runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/LKExtract.h"
#include "tests/player/bundle/HostileFiles.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/Capture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace lk::test;

namespace {

constexpr const char* player = "larkspin-player";

class HostileZip : public ::testing::Test {
protected:
    std::map<std::string, std::string> env() const {
        return {{"XDG_CACHE_HOME", cache_.path().string()}, {"XDG_DATA_HOME", cache_.pathOf("data")}};
    }
    fs::path extracted() const { return cache_.path() / "larkspin"; }
    std::vector<fs::path> cacheEntries() const {
        std::error_code error;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(extracted(), error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        return entries;
    }
    uint64_t bytesInCache() const {
        uint64_t total = 0;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(extracted(), error); !error && it != fs::end(it);
             it.increment(error)) {
            if (it->is_regular_file(error)) total += it->file_size(error);
        }
        return total;
    }

    TempDir work_;
    TempDir cache_;
};

std::vector<ZipMember> emptyFiles(size_t count) {
    std::vector<ZipMember> members;
    for (size_t i = 0; i < count; ++i) members.push_back({"Game/f" + std::to_string(i), ""});
    return members;
}

TEST_F(HostileZip, BombsAreRefusedWithOneLineBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::string bytes; // written as is when not empty
        std::vector<ZipMember> members;
        const char* why;
    };
    std::vector<ZipMember> declared = {{"Game/engine64.luo", "x", uint64_t{3} << 30},
                                       {"Game/level.xml", "y", uint64_t{3} << 30}};
    std::vector<ZipMember> justOver = emptyFiles(65536);
    Case cases[] = {
        {"many-files", {}, justOver, "entries; at most 65535 are unpacked"},
        {"declared-gigabytes", {}, declared, "declare over"},
        {"one-header-many-entries", sharedHeaderZip(64, 8 << 20), {}, "share one local header"},
        {"quoted-stream", overlappingZip(), {}, "overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string zip = work_.pathOf(std::string(c.name) + ".zip");
        if (!c.bytes.empty())
            work_.write(std::string(c.name) + ".zip", c.bytes);
        else
            ASSERT_TRUE(writeZip(zip, c.members));
        for (const char* mode : {"--check", ""}) {
            std::vector<std::string> argv{player};
            if (*mode) argv.push_back(mode);
            argv.push_back(zip);
            BoundedRun run = runBounded(argv, env(), {std::chrono::seconds(90), uint64_t{1} << 30});
            EXPECT_EQ(run.status, 1) << run.err;
            std::vector<std::string> lines = linesOf(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(bytesInCache(), 0u);
            EXPECT_TRUE(cacheEntries().empty()) << cacheEntries().front();
        }
    }
}

// The state a start may find under the archive's cache name.
enum class Leftover { none, halfFilled, emptyFolder, plainFile };

TEST_F(HostileZip, AnUnfinishedCacheFolderIsUnpackedAgain) {
    std::string zip = work_.pathOf("Game.zip");
    ASSERT_TRUE(writeZip(zip, playableGame(3)));
    BoundedRun first = runBounded({player, "--check", zip}, env());
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    std::vector<fs::path> entries = cacheEntries();
    ASSERT_EQ(entries.size(), 1u);
    const fs::path folder = entries[0];

    for (Leftover leftover : {Leftover::halfFilled, Leftover::emptyFolder, Leftover::plainFile}) {
        SCOPED_TRACE(static_cast<int>(leftover));
        fs::remove_all(folder);
        if (leftover == Leftover::plainFile) std::ofstream(folder.string()) << "not a folder";
        if (leftover == Leftover::emptyFolder) fs::create_directories(folder);
        if (leftover == Leftover::halfFilled) {
            fs::create_directories(folder / "Game");
            std::ofstream(folder / "Game" / "engine64.luo") << "\x1bLua";
        }
        BoundedRun run = runBounded({player, "--check", zip}, env());
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("0 problems"), std::string::npos) << run.out;
        EXPECT_GT(fs::file_size(folder / "Game" / "engine64.luo"), 12u);
        EXPECT_EQ(cacheEntries().size(), 1u) << "no temporary copy or lock file is left";
    }
}

TEST_F(HostileZip, StartsAtTheSameMomentShareOneFolder) {
    std::string zip = work_.pathOf("Game.zip");
    ASSERT_TRUE(writeZip(zip, playableGame(400)));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(extracted());
        std::vector<BoundedRun> runs(3);
        std::vector<std::thread> starts;
        for (BoundedRun& run : runs)
            starts.emplace_back([&] { run = runBounded({player, "--check", zip}, env()); });
        for (std::thread& start : starts) start.join();
        for (const BoundedRun& run : runs) {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_NE(run.out.find("0 problems"), std::string::npos) << run.out;
        }
        std::vector<fs::path> entries = cacheEntries();
        ASSERT_EQ(entries.size(), 1u) << "each start's own copy is gone";
        EXPECT_TRUE(fs::exists(entries[0] / "Game" / "data" / "file399.txt"));
    }
}

// The engine's own unpacker (below the working folder) meets the same archives.
TEST_F(HostileZip, TheEngineUnpackerWritesNothingFromABomb) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"one-header-many-entries", sharedHeaderZip(64, 8 << 20), "share one local header"},
        {"quoted-stream", overlappingZip(), "overlap"},
    };
    fs::path original = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string zip = work_.write(std::string(c.name) + ".zip", c.bytes);
        TempDir destination;
        fs::current_path(destination.path());
        auto err = captureStderr();
        LK_ExtractGameAtPath(zip.c_str());
        std::string logged = err.text();
        fs::current_path(original);
        EXPECT_TRUE(fs::is_empty(destination.path()));
        EXPECT_EQ(countOf(logged, "\n"), 1) << logged;
        EXPECT_NE(logged.find(c.why), std::string::npos) << logged;
    }
}

} // namespace
