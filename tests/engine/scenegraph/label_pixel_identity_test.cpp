// Labels drawn from the shared atlas textures must come out byte for byte as
// labels drawn from textures of their own, however the sprites show them and
// whatever their strings do from frame to frame: grow past their place and
// shrink again, change every frame, or stay as a script has read them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/scenegraph/SGGLState.h"
#include "player/classes/LKLabelAtlas.h"
#include "tests/engine/scenegraph/GLSupport.h"
#include "tests/engine/scenegraph/LuaSupport.h"

using namespace lk::test;

namespace {

// `show(node, x, y)` makes a sprite of the label in the case's way.
const char* labelScene = R"lua(
local sg = scenegraph
local sprite, label = sg.spriteNode, sg.stringToImageNode
root = sg.renderEnvironmentNode.new()
local labels = {}

local function addLabel(x, y, size)
    local node = label.new()
    node:setValueForPort(size, label.size, true)
    local s = sprite.new()
    s:connectPortTo(sprite.image, node, label.image)
    s:setValueForPort(x, sprite.x, true)
    s:setValueForPort(y, sprite.y, true)
    show(s, node)
    root:addRenderNode(s)
    labels[#labels + 1] = node
end

for i = 0, 23 do
    addLabel(40 + i % 4 * 110 + (i % 3) * 0.5, 20 + math.floor(i / 4) * 48 + (i % 2) * 0.5, i % 5 == 4 and 24 or 12)
end

local grown = {"Hi", "Hi, a string far longer than its place", "Hi", "Hi!"}
function frame(n)
    for i, node in ipairs(labels) do
        local text = "Score " .. (n * 7919 + i * 104729) % (10 ^ (i % 6 + 1))
        if i == 1 then text = grown[n % #grown + 1] end
        if i == 2 and n % 2 == 1 then text = "Same" end
        if i == 3 then text = n < 2 and "Kept" or "Kept, then changed" end
        node:setValueForPort(text, label.text, true)
        -- A script holding the image sees it as it was read.
        if i == 3 and n == 0 then held = node:valueForPort(label.image) end
    end
end
)lua";

struct LabelCase {
    const char* name;
    const char* show;
    // Stretched sprites come out a few bytes apart between the batch and plain
    // drawing whatever texture they sample (labels in textures of their own
    // too), so there only the two kinds of texture are compared.
    bool againstPlainDrawing = true;
};

const LabelCase labelCases[] = {
    {"natural", R"lua(function show(s, node)
        s:connectPortTo(sprite.width, node, label.width)
        s:connectPortTo(sprite.height, node, label.height)
    end)lua"},
    {"stretched", R"lua(function show(s) s:setValueForPort(97, sprite.width, true)
        s:setValueForPort(31, sprite.height, true) end)lua",
     false},
    {"turned", R"lua(function show(s, node)
        s:connectPortTo(sprite.width, node, label.width)
        s:connectPortTo(sprite.height, node, label.height)
        s:setValueForPort(30, sprite.angle, true)
    end)lua"},
    {"tiled", R"lua(function show(s) s:setValueForPort(105, sprite.width, true)
        s:setValueForPort(37, sprite.height, true)
        s:setValueForPort(2, sprite.horizontalWrapping, true)
        s:setValueForPort(2, sprite.verticalWrapping, true) end)lua"},
    {"fixed", R"lua(function show(s) s:setValueForPort(41, sprite.width, true)
        s:setValueForPort(9, sprite.height, true)
        s:setValueForPort(1, sprite.horizontalWrapping, true)
        s:setValueForPort(1, sprite.verticalWrapping, true) end)lua"},
};

// The view: pixels, twice as large with the origin off by half a pixel and a
// pixel, and a scale (the player's window fitted to a screen) whose rounding
// lands texels of a shared texture apart. In that one, as for stretched
// sprites, the batch and plain drawing differ by a few bytes whatever the
// texture, so only the two kinds of texture are compared there.
struct View {
    const char* name;
    double left, right, bottom, top;
    bool againstPlainDrawing = true;
};

const View views[] = {
    {"pixels", 0, 480, 0, 320},
    {"doubled", 0.25, 240.25, 0.5, 160.5},
    {"fitted", 0, 480 / 1.37, 0, 320 / 1.37, false},
};

constexpr int kFrames = 6;

using Frames = std::vector<std::vector<unsigned char>>;

// Puts both switches back when a failed assertion leaves a test early.
struct Switches {
    Switches(bool atlas, bool caching) {
        lk::LKLabelAtlasSetEnabled(atlas);
        SGGLStateSetCaching(caching);
    }
    ~Switches() {
        lk::LKLabelAtlasSetEnabled(true);
        SGGLStateSetCaching(true);
    }
};

Frames drawLabels(const LabelCase& c, const View& view, bool atlas, bool caching) {
    Switches switches(atlas, caching);
    resetGL();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(view.left, view.right, view.bottom, view.top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    Engine engine;
    runLua(engine, std::string("sprite, label = scenegraph.spriteNode, scenegraph.stringToImageNode\n") +
                       c.show + "\n" + labelScene);
    Frames frames;
    for (int n = 0; n < kFrames; ++n) {
        glClear(GL_COLOR_BUFFER_BIT);
        runLua(engine, "frame(" + std::to_string(n) + ") root:compute()");
        frames.push_back(glWindow().readPixels());
    }
    return frames;
}

std::size_t litPixels(const std::vector<unsigned char>& rgba) {
    std::size_t lit = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
    return lit;
}

} // namespace

class LabelPixelIdentity : public ::testing::TestWithParam<std::tuple<LabelCase, View>> {};

TEST_P(LabelPixelIdentity, AtlasLabelsMatchLabelsInTexturesOfTheirOwn) {
    const auto& [c, view] = GetParam();
    Frames atlas = drawLabels(c, view, true, true);
    struct Reference {
        const char* what;
        Frames frames;
    } references[] = {{"own textures", drawLabels(c, view, false, true)},
                      {"own textures, plain drawing", drawLabels(c, view, false, false)}};
    for (const Reference& reference : references) {
        bool plain = &reference != &references[0];
        if (plain && !(c.againstPlainDrawing && view.againstPlainDrawing)) continue;
        ASSERT_EQ(atlas.size(), reference.frames.size());
        for (std::size_t f = 0; f < atlas.size(); ++f) {
            EXPECT_GT(litPixels(reference.frames[f]), 500u)
                << c.name << " in " << view.name << " frame " << f << " shows next to nothing";
            ASSERT_EQ(atlas[f].size(), reference.frames[f].size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < atlas[f].size(); ++i)
                differing += atlas[f][i] != reference.frames[f][i];
            EXPECT_EQ(differing, 0u) << c.name << " in " << view.name << " against " << reference.what
                                     << ", frame " << f << ": bytes that differ";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LabelPixelIdentity,
                         ::testing::Combine(::testing::ValuesIn(labelCases), ::testing::ValuesIn(views)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });
