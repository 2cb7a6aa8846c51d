// Pictures and sounds a game ships, made damaged or hostile on purpose, through
// the real player: `--check` and start-up must answer in time, with one line
// per problem and without flooding the log.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/app/PlayerProcess.h"
#include "tests/support/Capture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/SoundFiles.h"

using namespace lk::test;
using namespace std::chrono_literals;

namespace {

// Generous for a loaded machine; a reader that loops for ever never gets there.
constexpr auto kDeadline = 60s;

struct Variant {
    const char* name; // the file name inside the bundle
    std::string bytes;
    bool usable; // --check finds nothing wrong with it
};

std::string player() { return std::string(LK_BIN_DIR) + "/larkspin-player"; }

// A resources folder holding the engine script and the variant's file.
std::string bundleWith(const TempDir& dir, const Variant& variant) {
    BundleLayout layout;
    layout.app = false;
    std::string root = makeBundle(dir, "Game", layout);
    dir.write(std::string("Game/") + variant.name, variant.bytes);
    return root;
}

// Runs --check on a bundle holding only the variant's file, and checks the one
// line it gets (or none) and the status.
void expectCheck(const Variant& variant, const std::string& problem) {
    SCOPED_TRACE(variant.name);
    TempDir dir;
    std::string root = bundleWith(dir, variant);
    Result check = runProgram({player(), "--check", root}, {{"ALSOFT_DRIVERS", "null"}}, kDeadline);
    ASSERT_NE(check.status, -1) << "still busy after the deadline";
    std::string file = (std::filesystem::path(root) / variant.name).string();
    bool reported = check.output.find(file + ": " + problem) != std::string::npos;
    EXPECT_EQ(check.status, variant.usable ? 0 : 1) << check.output;
    EXPECT_EQ(reported, !variant.usable) << check.output;
    EXPECT_LT(check.output.size(), 4096u) << check.output.substr(0, 4096);
    EXPECT_LE(countOf(check.output, "PNG picture"), 1) << check.output.substr(0, 4096);
}

int gradient(int x, int y) { return (x * 8 + y) & 0xFF; }

std::string wholePNG() { return png::grey8(64, 64, gradient); }

std::vector<Variant> damagedPNGs() {
    using namespace png;
    std::string head = signature + ihdr(64, 64, 8, 0);
    std::string whole = wholePNG();
    std::string badChunks;
    for (int i = 0; i < 200; ++i) badChunks += chunk("tEXt", "Comment\0damaged", false);
    return {
        {"cut_ancillary.png", head + chunkHeader("tEXt", 4000) + "Comment", false},
        {"huge_length.png", head + chunkHeader("zTXt", 0x7ffffff0) + std::string(64, 'x'), false},
        {"cut_image_data.png", whole.substr(0, whole.size() - 30), false},
        {"header_only.png", head, false},
        {"huge_and_cut.png", signature + ihdr(16384, 16384, 8, 6) + whole.substr(33, 40), false},
        {"no_end_chunk.png", whole.substr(0, whole.size() - 12), false},
        // Damaged comments are dropped with a warning; the picture itself is whole.
        {"bad_comments.png", grey8(64, 64, gradient, badChunks), true},
        {"whole.png", whole, true},
    };
}

TEST(HostileMedia, DamagedPNGsAreRefusedInTime) {
    for (const Variant& variant : damagedPNGs()) expectCheck(variant, "cannot be decoded");
}

TEST(HostileMedia, ADamagedSplashPictureNeitherHangsNorFloodsTheLog) {
    XServer server;
    ASSERT_TRUE(server.ok()) << "no Xvfb";
    for (const Variant& variant : damagedPNGs()) {
        SCOPED_TRACE(variant.name);
        TempDir dir;
        BundleLayout layout;
        layout.app = false;
        std::string root = makeBundle(dir, "Game", layout);
        dir.write("Game/Default.png", variant.bytes);
        Player game(server, {"--quit-after", "1", root}, {{"ALSOFT_DRIVERS", "null"}});
        EXPECT_EQ(game.wait(kDeadline), 0) << game.output().substr(0, 4096);
        EXPECT_LE(countOf(game.output(), "PNG picture"), 1) << game.output().substr(0, 4096);
        EXPECT_LT(game.output().size(), 16384u);
    }
}

// A JPEG written by SDL2_image, so the scan data is real.
std::string wholeJPEG(const TempDir& dir) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 48, 32, 24, SDL_PIXELFORMAT_RGB24);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            auto* p = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 3;
            p[0] = static_cast<Uint8>(x * 5);
            p[1] = static_cast<Uint8>(y * 7);
            p[2] = static_cast<Uint8>(x ^ y);
        }
    std::string path = dir.pathOf("source.jpg");
    int saved = IMG_SaveJPG(surface, path.c_str(), 90);
    SDL_FreeSurface(surface);
    return saved == 0 ? readFile(path) : std::string();
}

// Where the frame header's height and width are.
std::size_t frameSizeAt(const std::string& jpeg) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xC0)
            return i + 5;
    return std::string::npos;
}

std::size_t scanStart(const std::string& jpeg) {
    std::size_t sos = jpeg.find("\xFF\xDA");
    return sos == std::string::npos ? sos
                                    : sos + 2 +
                                          ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) |
                                           static_cast<unsigned char>(jpeg[sos + 3]));
}

TEST(HostileMedia, JPEGsWhoseScanDataEndsEarlyAreRefused) {
    TempDir source;
    std::string whole = wholeJPEG(source);
    ASSERT_GT(whole.size(), 200u);
    std::size_t scan = scanStart(whole);
    std::size_t size = frameSizeAt(whole);
    ASSERT_LT(scan, whole.size());
    ASSERT_NE(size, std::string::npos);
    std::string huge = whole.substr(0, scan + 20);
    huge.replace(size, 4, "\x40\x00\x40\x00", 4); // 16384 x 16384
    std::vector<Variant> variants = {
        {"half.jpg", whole.substr(0, whole.size() / 2), false},
        {"no_end_marker.jpg", whole.substr(0, whole.size() - 2), false},
        {"headers_only.jpg", whole.substr(0, scan), false},
        {"huge_and_short.jpg", huge, false},
        {"whole.jpg", whole, true},
        {"trailing_bytes.jpg", whole + std::string(100, '\0'), true},
    };
    for (const Variant& variant : variants) expectCheck(variant, "cannot be decoded");
}

std::string cafBytes(const TempDir& dir, const CafFormat& format, std::size_t bytes) {
    std::string path = dir.pathOf("made.caf");
    writeCaf(path, format, std::vector<uint8_t>(bytes, 0x20));
    return readFile(path);
}

TEST(HostileMedia, StoredSampleFormatsOpenALCannotPlayAreProblems) {
    TempDir dir;
    std::vector<Variant> variants = {
        {"mono24.caf", cafBytes(dir, {"lpcm", 1, 24, true, 22050}, 3000), false},
        {"stereo24.caf", cafBytes(dir, {"lpcm", 2, 24, true, 22050}, 6000), false},
        {"float32.caf", cafBytes(dir, {"lpcm", 1, 32, true, 22050, 0, true}, 4000), false},
        {"int32.caf", cafBytes(dir, {"lpcm", 1, 32, true, 22050}, 4000), false},
        {"three16.caf", cafBytes(dir, {"lpcm", 3, 16, true, 22050}, 6000), false},
        {"mono16.caf", cafBytes(dir, {"lpcm", 1, 16, true, 22050}, 4000), true},
        {"stereo8.caf", cafBytes(dir, {"lpcm", 2, 8, true, 22050}, 4000), true},
    };
    for (const Variant& variant : variants) expectCheck(variant, "decodes to no sound");
}

// Texts FFmpeg's playlist, manifest and concatenation demuxers take, named as
// sounds: each would open further files (or itself) for as long as it is let.
std::vector<Variant> containersThatOpenMore(const TempDir& dir) {
    std::string wav = dir.pathOf("tone.wav");
    writeWav(wav, 1, 22050, tone(2205, 1, 440, 0.3f, 22050));
    return {
        {"self.wav", "ffconcat version 1.0\nfile self.wav\nfile self.wav\n", false},
        {"live.m4a",
         "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"dynamic\" "
         "availabilityStartTime=\"2020-01-01T00:00:00Z\" minimumUpdatePeriod=\"PT1S\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-live:2011\"><Period start=\"PT0S\"><AdaptationSet "
         "mimeType=\"audio/mp4\"><SegmentTemplate media=\"live.m4a\" initialization=\"live.m4a\" "
         "duration=\"1\" startNumber=\"1\"/><Representation id=\"a\" bandwidth=\"1000\"/></AdaptationSet>"
         "</Period></MPD>\n",
         false},
        {"list.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:60\n#EXT-X-MEDIA-SEQUENCE:1\n#EXTINF:60,\nlist.mp3\n",
         false},
        {"tone.wav", readFile(wav), true},
    };
}

TEST(HostileMedia, SoundsThatNameFurtherFilesAreRefusedInTime) {
    TempDir dir;
    for (const Variant& variant : containersThatOpenMore(dir))
        expectCheck(variant, "cannot be decoded as sound");
}

TEST(HostileMedia, MusicThatNamesFurtherFilesIsRefusedInTime) {
    TempDir dir;
    std::string script = dir.write("music.lua", R"(
        platformWrappers.playMusic(arg[1], 1)
        print("playing " .. platformWrappers.isMusicPlaying())
        platformWrappers.stopMusic()
    )");
    for (const Variant& variant : containersThatOpenMore(dir)) {
        SCOPED_TRACE(variant.name);
        std::string file = dir.write(std::string("music/") + variant.name, variant.bytes);
        Result run = runProgram({std::string(LK_BIN_DIR) + "/larkspin-lua", script, file},
                                {{"ALSOFT_DRIVERS", "null"}}, kDeadline);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(variant.usable ? "playing 1" : "playing 0"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Cannot play music") != std::string::npos, !variant.usable) << run.output;
    }
}

} // namespace
