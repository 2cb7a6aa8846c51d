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
#include "tests/support/XServer.h"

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

    // What the engine's unpacker logs while unpacking zip into destination.
    static std::string unpackWithEngine(const std::string& zip, const fs::path& destination) {
        fs::path original = fs::current_path();
        fs::current_path(destination);
        auto err = captureStderr();
        LK_ExtractGameAtPath(zip.c_str());
        std::string logged = err.text();
        fs::current_path(original);
        return logged;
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

// A playable game of exactly count entries: its engine script, its project and empty files.
std::vector<ZipMember> gameOfEntries(size_t count) {
    std::vector<ZipMember> members = playableGame(0);
    for (size_t i = members.size(); i < count; ++i) members.push_back({"Game/f" + std::to_string(i), ""});
    return members;
}

size_t filesBelow(const fs::path& folder) {
    size_t count = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        if (it->is_regular_file(error)) ++count;
    }
    return count;
}

struct EntryCountCase {
    size_t entries;
    const char* why; // null: unpacked whole
};

void PrintTo(const EntryCountCase& c, std::ostream* out) { *out << c.entries << " entries"; }

// One count per test: each unpacks tens of thousands of files three times.
class HostileZipEntryCount : public HostileZip, public ::testing::WithParamInterface<EntryCountCase> {};

// A directory counting 65,535 entries writes 0xFFFF as its count, the value a
// reader may take for "more than fit"; the limit is the same on every path.
TEST_P(HostileZipEntryCount, IsUnpackedUpToTheLimitOnEveryPath) {
    const EntryCountCase& c = GetParam();
    XServer server;
    ASSERT_TRUE(server.ok());
    std::map<std::string, std::string> withDisplay = env();
    withDisplay["DISPLAY"] = server.display();
    // Mesa's software renderer reserves address space per thread; one keeps
    // the ceiling about the player's own memory.
    withDisplay["LP_NUM_THREADS"] = "1";
    std::string zip = work_.pathOf("Game.zip");
    ASSERT_TRUE(writeZip(zip, gameOfEntries(c.entries)));
    for (std::vector<std::string> options :
         {std::vector<std::string>{"--check"}, std::vector<std::string>{"--quit-after", "0.2"}}) {
        SCOPED_TRACE(options.front());
        fs::remove_all(extracted());
        std::vector<std::string> argv{player};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(zip);
        BoundedRun run = runBounded(argv, withDisplay, {std::chrono::seconds(100), uint64_t{2} << 30});
        if (c.why) {
            EXPECT_EQ(run.status, 1) << run.err;
            std::vector<std::string> lines = linesOf(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
            EXPECT_TRUE(cacheEntries().empty());
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
        if (options.front() == "--check") {
            EXPECT_NE(run.out.find("0 problems"), std::string::npos) << run.out;
        }
        std::vector<fs::path> entries = cacheEntries();
        ASSERT_EQ(entries.size(), 1u);
        // Every entry is a file; the completion marker is one more.
        EXPECT_EQ(filesBelow(entries[0]), c.entries + 1);
    }

    TempDir destination;
    std::string logged = unpackWithEngine(zip, destination.path());
    if (c.why) {
        EXPECT_TRUE(fs::is_empty(destination.path()));
        EXPECT_EQ(countOf(logged, "\n"), 1) << logged;
        EXPECT_NE(logged.find(c.why), std::string::npos) << logged;
    } else {
        EXPECT_EQ(logged, "");
        EXPECT_EQ(filesBelow(destination.path()), c.entries);
    }
}

INSTANTIATE_TEST_SUITE_P(Boundary, HostileZipEntryCount,
                         ::testing::Values(EntryCountCase{65534, nullptr}, EntryCountCase{65535, nullptr},
                                           EntryCountCase{65536,
                                                          "over 65535 entries; at most 65535 are unpacked"}));

// Only a directory that holds all 65,535 entries it counts ends early; one that
// holds fewer than its count is damaged, 0xFFFF or not.
TEST_F(HostileZip, ADirectoryHoldingFewerEntriesThanItCountsIsDamaged) {
    std::string zip = work_.pathOf("Game.zip");
    ASSERT_TRUE(writeZip(zip, playableGame(1)));
    const std::string whole = readFile(zip);
    const size_t end = whole.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    for (uint16_t count : {uint16_t{0xffff}, uint16_t{4}}) {
        SCOPED_TRACE(count);
        std::string bytes = whole;
        for (size_t field : {end + 8, end + 10}) {
            bytes[field] = static_cast<char>(count & 0xff);
            bytes[field + 1] = static_cast<char>(count >> 8);
        }
        work_.write("Game.zip", bytes);
        BoundedRun run = runBounded({player, "--check", zip}, env());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("refused: damaged archive"), std::string::npos) << run.err;
        EXPECT_TRUE(cacheEntries().empty());

        TempDir destination;
        std::string logged = unpackWithEngine(zip, destination.path());
        EXPECT_TRUE(fs::is_empty(destination.path()));
        EXPECT_NE(logged.find("is not unpacked: damaged archive"), std::string::npos) << logged;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string zip = work_.write(std::string(c.name) + ".zip", c.bytes);
        TempDir destination;
        std::string logged = unpackWithEngine(zip, destination.path());
        EXPECT_TRUE(fs::is_empty(destination.path()));
        EXPECT_EQ(countOf(logged, "\n"), 1) << logged;
        EXPECT_NE(logged.find(c.why), std::string::npos) << logged;
    }
}

} // namespace
