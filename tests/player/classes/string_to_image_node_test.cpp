#include <gtest/gtest.h>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGStringToImageNode.h"
#include "tests/support/ImageTestSupport.h"
#include "tests/support/Engine.h"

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
    EXPECT_EQ(readTexture(image->textureName).rgba, readTexture(arial->textureName).rgba);
    arial->release();
    EXPECT_EQ(node.portForID(7), nullptr);
    EXPECT_EQ(node.portForID(-1), nullptr);
}

TEST_F(StringToImageNode, ANewSizeRendersAgainAndReleasesTheOldTexture) {
    SGStringToImageNode node;
    setText(node, "Score");
    SGImage* first = node.image.getValue().image;
    GLuint oldTexture = first->textureName;
    float oldHeight = node.height.getValue().number;
    SGPortValue bigger{};
    bigger.number = 24.0f;
    node.size.setValue(bigger);
    SGImage* second = node.image.getValue().image;
    ASSERT_NE(second, nullptr);
    EXPECT_GT(node.height.getValue().number, oldHeight * 1.5f);
    EXPECT_FALSE(glIsTexture(oldTexture)) << "the previous image was released with its texture";
    EXPECT_TRUE(glIsTexture(second->textureName));
    // Reading again without a change renders nothing new.
    EXPECT_EQ(node.image.getValue().image, second);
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
