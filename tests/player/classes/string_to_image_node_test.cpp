#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGStringToImageNode.h"
#include "tests/support/Engine.h"
#include "tests/support/ImageTestSupport.h"

namespace {

using namespace lk::test;

void setText(SGStringToImageNode& node, const char* text) {
    auto* string = new SGString(text);
    node.text.setString(string);
    string->release();
}

// The width LKImageFromString gives the text with the node's defaults.
int32_t renderedWidth(const char* text, float size) {
    SGImage* image = LKImageFromString(text, "LucidaGrande", size, 1);
    int32_t width = image->width;
    image->release();
    return width;
}

// The pixels of the text in a texture of its own, as LKImageFromString gives them.
std::vector<uint8_t> ownPixels(const char* text, float size) {
    SGImage* image = LKImageFromString(text, "LucidaGrande", size, 1);
    std::vector<uint8_t> pixels = readImage(image).rgba;
    image->release();
    return pixels;
}

class StringToImageNode : public ::testing::Test {
protected:
    void SetUp() override { imageWindow(); }
    void TearDown() override { SGEmptyReleasePool(); }
};

TEST_F(StringToImageNode, RendersItsTextWithTheDefaults) {
    SGStringToImageNode node;
    setText(node, "Score");
    SGImage* image = node.image.getValue().image;
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->textureName, 0u);
    EXPECT_EQ(node.width.getValue().number, float(image->width));
    EXPECT_EQ(node.height.getValue().number, float(image->height));
    EXPECT_EQ(image->width, renderedWidth("Score", 12));
    // The same text in Arial: the default font name falls back to ArialMT.
    SGImage* arial = LKImageFromString("Score", "Arial", 12, 1);
    EXPECT_EQ(readImage(image).rgba, readImage(arial).rgba);
    arial->release();
    EXPECT_EQ(node.portForID(7), nullptr);
    EXPECT_EQ(node.portForID(-1), nullptr);
}

TEST_F(StringToImageNode, ANewSizeRendersAgainAndGivesUpTheOldPlace) {
    SGStringToImageNode node;
    setText(node, "Score");
    SGImage* first = node.image.getValue().image;
    GLuint oldTexture = first->textureName;
    int32_t oldX = first->originX, oldY = first->originY;
    float oldHeight = node.height.getValue().number;
    SGPortValue bigger{};
    bigger.number = 24.0f;
    node.size.setValue(bigger);
    SGImage* second = node.image.getValue().image;
    ASSERT_NE(second, nullptr);
    EXPECT_GT(node.height.getValue().number, oldHeight * 1.5f);
    EXPECT_TRUE(glIsTexture(second->textureName));
    EXPECT_EQ(readImage(second).rgba, ownPixels("Score", 24));
    // The previous image was released and its place is the next label's.
    SGStringToImageNode next;
    setText(next, "Score");
    SGImage* third = next.image.getValue().image;
    EXPECT_EQ(third->textureName, oldTexture);
    EXPECT_EQ(third->originX, oldX);
    EXPECT_EQ(third->originY, oldY);
    // Reading again without a change renders nothing new.
    EXPECT_EQ(node.image.getValue().image, second);
}

TEST_F(StringToImageNode, LabelsShareATextureInPlacesOfTheirOwn) {
    const char* texts[] = {"Score", "Lives: 3", "A longer label, with more to say", ""};
    std::vector<std::unique_ptr<SGStringToImageNode>> nodes;
    for (const char* text : texts) {
        nodes.push_back(std::make_unique<SGStringToImageNode>());
        setText(*nodes.back(), text);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SGImage* image = nodes[i]->image.getValue().image;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->textureName, nodes[0]->image.getValue().image->textureName) << texts[i];
        EXPECT_EQ(readImage(image).rgba, ownPixels(texts[i], 12)) << texts[i];
        for (std::size_t j = 0; j < i; ++j) {
            const SGImage* other = nodes[j]->image.getValue().image;
            bool apart = image->originX >= other->originX + other->width + 2 ||
                         other->originX >= image->originX + image->width + 2 ||
                         image->originY >= other->originY + other->height + 2 ||
                         other->originY >= image->originY + image->height + 2;
            EXPECT_TRUE(apart) << texts[i] << " and " << texts[j] << " overlap with their borders";
        }
    }
}

// More labels than a page holds spill into further pages without overlapping;
// once they are gone, as many again fit in the same pages.
TEST_F(StringToImageNode, PlacesFillPagesAndComeBackWhenLabelsGo) {
    constexpr int kLabels = 2000;
    auto makeLabels = [] {
        std::vector<std::unique_ptr<SGStringToImageNode>> nodes;
        for (int i = 0; i < kLabels; ++i) {
            nodes.push_back(std::make_unique<SGStringToImageNode>());
            setText(*nodes.back(), ("Label " + std::to_string(i * 7919 % 100000)).c_str());
        }
        return nodes;
    };
    struct Rect {
        int x0, y0, x1, y1;
    };
    std::map<GLuint, std::vector<Rect>> pages;
    {
        auto nodes = makeLabels();
        for (int i = 0; i < kLabels; ++i) {
            const SGImage* image = nodes[i]->image.getValue().image;
            ASSERT_NE(image, nullptr);
            ASSERT_TRUE(image->inSharedTexture());
            Rect rect{image->originX - 1, image->originY - 1, image->originX + image->width + 1,
                      image->originY + image->height + 1};
            for (const Rect& other : pages[image->textureName]) {
                bool apart =
                    rect.x0 >= other.x1 || other.x0 >= rect.x1 || rect.y0 >= other.y1 || other.y0 >= rect.y1;
                ASSERT_TRUE(apart) << "label " << i << " overlaps another with their borders";
            }
            pages[image->textureName].push_back(rect);
            if (i % 199 == 0) {
                std::string text = "Label " + std::to_string(i * 7919 % 100000);
                EXPECT_EQ(readImage(image).rgba, ownPixels(text.c_str(), 12)) << text;
            }
        }
    }
    EXPECT_GE(pages.size(), 2u) << "the labels fill more than one page";
    SGEmptyReleasePool();
    auto again = makeLabels();
    for (const auto& node : again) {
        GLuint texture = node->image.getValue().image->textureName;
        EXPECT_TRUE(pages.count(texture)) << "a new page although the old ones are free";
    }
}

// A string that fits the label's place is written there; one that outgrows
// it moves the label to a larger place; shrinking again fits that one.
TEST_F(StringToImageNode, AChangedStringIsWrittenInPlaceWhenItFits) {
    struct Step {
        const char* text;
        bool samePlace;
    } steps[] = {{"Score 1", false}, {"Score 2", true},
                 {"Score 9", true},  {"Score 1000000, and a good deal more", false},
                 {"Score 3", true},  {"", true}};
    SGStringToImageNode node;
    const SGImage* previous = nullptr;
    int32_t x = 0, y = 0;
    for (const Step& step : steps) {
        setText(node, step.text);
        SGImage* image = node.image.getValue().image;
        ASSERT_NE(image, nullptr) << step.text;
        if (previous) {
            EXPECT_EQ(image == previous && image->originX == x && image->originY == y, step.samePlace)
                << step.text;
        }
        EXPECT_EQ(readImage(image).rgba, ownPixels(step.text, 12)) << step.text;
        EXPECT_EQ(node.width.getValue().number, float(image->width)) << step.text;
        previous = image;
        x = image->originX;
        y = image->originY;
    }
}

TEST_F(StringToImageNode, AnImageAScriptHoldsKeepsItsPixels) {
    Engine engine;
    ASSERT_TRUE(engine.run(R"(
        local k = scenegraph.stringToImageNode
        node = k.new()
        node:setValueForPort("Kept", k.text, true)
        held = node:valueForPort(k.image)
        node:setValueForPort("Kept", k.text, true)
        again = node:valueForPort(k.image)
        node:setValueForPort("Then", k.text, true)
        now = node:valueForPort(k.image)
    )")) << engine.lastError();
    auto image = [&](const char* name) {
        lua_getglobal(engine.L(), name);
        auto* object = *static_cast<SGObject**>(lua_touserdata(engine.L(), -1));
        lua_pop(engine.L(), 1);
        return dynamic_cast<SGImage*>(object);
    };
    ASSERT_NE(image("held"), nullptr);
    // The same text again has nothing to draw.
    EXPECT_EQ(image("held"), image("again"));
    EXPECT_NE(image("held"), image("now"));
    EXPECT_EQ(readImage(image("held")).rgba, ownPixels("Kept", 12));
    EXPECT_EQ(readImage(image("again")).rgba, ownPixels("Kept", 12));
    EXPECT_EQ(readImage(image("now")).rgba, ownPixels("Then", 12));
}

TEST_F(StringToImageNode, NoTextGivesNoImage) {
    SGStringToImageNode node;
    EXPECT_EQ(node.image.getValue().image, nullptr);
    EXPECT_EQ(node.width.getValue().number, 0.0f);
    setText(node, "x");
    ASSERT_NE(node.image.getValue().image, nullptr);
    node.text.clearValue();
    node.text.markAsDirty();
    EXPECT_EQ(node.image.getValue().image, nullptr);
    EXPECT_EQ(node.height.getValue().number, 0.0f);
}

TEST_F(StringToImageNode, ANumberInputShowsWithTwoDecimals) {
    SGAttributeNode number(NUMBER);
    number.value.value.number = 3.0f;
    SGStringToImageNode node;
    node.text.connectTo(&number.value);
    ASSERT_NE(node.image.getValue().image, nullptr);
    EXPECT_EQ(node.width.getValue().number, float(renderedWidth("3.00", 12)));
    EXPECT_NE(renderedWidth("3.00", 12), renderedWidth("3", 12));
}

TEST_F(StringToImageNode, FromLua) {
    Engine engine;
    EXPECT_TRUE(engine.run(R"(
        local k = scenegraph.stringToImageNode
        node = k.new()
        node:setValueForPort("Hi", k.text, true)
        image = node:valueForPort(k.image)
        w = node:valueForPort(k.width)
        ids = k.image .. k.width .. k.height .. k.text .. k.font .. k.size .. k.alignment
    )")) << engine.lastError();
    EXPECT_EQ(engine.eval("type(image)"), "userdata");
    EXPECT_EQ(engine.number("w"), renderedWidth("Hi", 12));
    EXPECT_EQ(engine.eval("ids"), "0123456");
    EXPECT_EQ(engine.eval("getmetatable(node) == scenegraph.stringToImageNode"), "true");
}

} // namespace
