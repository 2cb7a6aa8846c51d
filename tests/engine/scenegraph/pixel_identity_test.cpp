// The state cache, the unturned sprites placed without a matrix and the
// defaults restored once per environment must not change a single byte of
// what is drawn: each scene is drawn the fast way and the plain way (caching
// switched off) and the frames are compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scenegraph/SGGLState.h"
#include "tests/engine/scenegraph/GLSupport.h"
#include "tests/engine/scenegraph/LuaSupport.h"
#include "tests/engine/scenegraph/SpriteScenes.h"

using namespace lk::test;

namespace {

constexpr int kFrames = 4;

// The back buffer after each frame, every frame drawn over a cleared one.
using Frames = std::vector<std::vector<unsigned char>>;

// Restores the switch when a failed assertion leaves a test early.
struct CachingSwitch {
    explicit CachingSwitch(bool on) { SGGLStateSetCaching(on); }
    ~CachingSwitch() { SGGLStateSetCaching(true); }
};

bool hasFountains(lk::scenes::Kind kind) {
    return kind == lk::scenes::Kind::Particles || kind == lk::scenes::Kind::Spinning;
}

// With an angle, every sprite and particle is turned by it and stays so; with
// one colour, every sprite has the same tint.
Frames drawScene(lk::scenes::Kind kind, bool caching, std::optional<float> angle = std::nullopt,
                 bool oneColour = false) {
    CachingSwitch cachingSwitch(caching);
    resetGL();
    std::srand(7);
    lk::scenes::Scene scene(kind, 1000);
    if (angle) scene.turnAll(*angle);
    if (oneColour) scene.tintAll(1, 0.75f, 1, 0.875f);
    // Fountains fill out over many frames; sprites show everything in the first.
    int steps = hasFountains(kind) ? 10 : 1;
    Frames frames;
    for (int frame = 0; frame < kFrames * steps; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (!angle || hasFountains(kind)) scene.advance(6 * frame);
        scene.root()->compute();
        if (frame % steps == steps - 1) frames.push_back(glWindow().readPixels());
    }
    return frames;
}

std::size_t litPixels(const std::vector<unsigned char>& rgba) {
    std::size_t lit = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
    return lit;
}

void expectSameFrames(const Frames& fast, const Frames& plain, const std::string& what) {
    ASSERT_EQ(fast.size(), plain.size()) << what;
    for (std::size_t f = 0; f < fast.size(); ++f) {
        EXPECT_GT(litPixels(plain[f]), 200u) << what << " frame " << f << " draws next to nothing";
        ASSERT_EQ(fast[f].size(), plain[f].size()) << what;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < fast[f].size(); ++i) differing += fast[f][i] != plain[f][i];
        EXPECT_EQ(differing, 0u) << what << " frame " << f << ": bytes that differ";
    }
}

} // namespace

class PixelIdentity : public ::testing::TestWithParam<lk::scenes::Kind> {};

TEST_P(PixelIdentity, CachedDrawingMatchesPlainDrawing) {
    lk::scenes::Kind kind = GetParam();
    expectSameFrames(drawScene(kind, true), drawScene(kind, false), lk::scenes::nameOf(kind));
}

INSTANTIATE_TEST_SUITE_P(Scenes, PixelIdentity,
                         ::testing::Values(lk::scenes::Kind::Grid, lk::scenes::Kind::Blocks,
                                           lk::scenes::Kind::Textured, lk::scenes::Kind::Moving,
                                           lk::scenes::Kind::Particles, lk::scenes::Kind::Wrap,
                                           lk::scenes::Kind::Replicator, lk::scenes::Kind::Mixed,
                                           lk::scenes::Kind::Turned, lk::scenes::Kind::Spinning),
                         [](const auto& info) { return std::string(lk::scenes::nameOf(info.param)); });

// Sprites and particles all at one angle: none, a right angle (whose cosine
// GL computes as a tiny non-zero number), a half right angle and an angle so
// small that only the last bits of the corners move; sprites turned inside
// nodes that move the model-view between their batches.
struct TurnedCase {
    lk::scenes::Kind kind;
    float degrees;
    const char* name;
    bool oneColour = false;
};

class TurnedPixelIdentity : public ::testing::TestWithParam<TurnedCase> {};

TEST_P(TurnedPixelIdentity, CachedDrawingMatchesPlainDrawing) {
    const TurnedCase& c = GetParam();
    expectSameFrames(drawScene(c.kind, true, c.degrees, c.oneColour),
                     drawScene(c.kind, false, c.degrees, c.oneColour), c.name);
}

INSTANTIATE_TEST_SUITE_P(Angles, TurnedPixelIdentity,
                         ::testing::Values(TurnedCase{lk::scenes::Kind::Turned, 0, "sprites_0"},
                                           TurnedCase{lk::scenes::Kind::Turned, 90, "sprites_90"},
                                           TurnedCase{lk::scenes::Kind::Turned, 45, "sprites_45"},
                                           TurnedCase{lk::scenes::Kind::Turned, 1e-7f, "sprites_1e_7"},
                                           TurnedCase{lk::scenes::Kind::Spinning, 0, "particles_0"},
                                           TurnedCase{lk::scenes::Kind::Spinning, 90, "particles_90"},
                                           TurnedCase{lk::scenes::Kind::Spinning, 45, "particles_45"},
                                           TurnedCase{lk::scenes::Kind::Spinning, 1e-7f, "particles_1e_7"},
                                           // Matrices that change between batches.
                                           TurnedCase{lk::scenes::Kind::Wrap, 30, "wrapped_30"},
                                           TurnedCase{lk::scenes::Kind::Replicator, 30, "replicated_30"},
                                           // Long runs of turned quads in one draw, some across the
                                           // edges of the view.
                                           TurnedCase{lk::scenes::Kind::Turned, 30, "one_colour_30", true},
                                           TurnedCase{lk::scenes::Kind::Turned, 45, "one_colour_45", true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Each example script, run in an engine of its own, draws its last frame.
Frames drawExamples(bool caching) {
    CachingSwitch cachingSwitch(caching);
    // The fixtures folder need not exist; the source tree is two levels above its path.
    std::filesystem::path source = std::filesystem::path(LK_TEST_FIXTURES).parent_path().parent_path();
    Frames frames;
    for (const auto& entry : std::filesystem::directory_iterator(source / "examples/scenegraph")) {
        if (entry.path().extension() != ".lua") continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        resetGL();
        std::srand(7);
        Engine engine;
        runLua(engine, text.str());
        frames.push_back(glWindow().readPixels());
    }
    return frames;
}

} // namespace

TEST(PixelIdentityExamples, CachedDrawingMatchesPlainDrawing) {
    Frames fast = drawExamples(true);
    ASSERT_FALSE(fast.empty());
    expectSameFrames(fast, drawExamples(false), "examples/scenegraph");
}
