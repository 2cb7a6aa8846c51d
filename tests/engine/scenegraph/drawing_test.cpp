#include <gtest/gtest.h>

#include "engine/scenegraph/nodes/SGReplicatorNode.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGSpriteNode.h"
#include "engine/scenegraph/nodes/SGWrapNode.h"
#include "tests/engine/scenegraph/GLSupport.h"

using namespace lk::test;

namespace {

// A port set this way on a sprite that has already drawn takes effect at its next compute, with no
// separate markAsDirty. Several tests change a width or mode between two draws and rely on that.
void setNumber(SGPort& port, float number) {
    SGPortValue v{};
    v.number = number;
    port.setValue(v);
}

void setInteger(SGPort& port, int32_t integer) {
    SGPortValue v{};
    v.integer = integer;
    port.setValue(v);
}

void setColor(SGPort& port, float r, float g, float b, float a) {
    SGPortValue v{};
    v.color[0] = r, v.color[1] = g, v.color[2] = b, v.color[3] = a;
    port.setValue(v);
}

// x and y give the centre, not a corner. The caller owns the returned reference and must release
// it. The image port takes a reference of its own, so the caller still has to release the image as
// well.
SGSpriteNode* makeSprite(float x, float y, float w, float h, SGImage* image = nullptr) {
    auto* sprite = new SGSpriteNode;
    setNumber(sprite->x, x);
    setNumber(sprite->y, y);
    setNumber(sprite->width, w);
    setNumber(sprite->height, h);
    if (image) sprite->image.setImage(image);
    return sprite;
}

// pixelAt packs red into the top byte and alpha into the lowest, so 0x0000ffff, opaque blue,
// becomes 0x0000ff.
unsigned rgbOf(unsigned rgba) { return rgba >> 8; }

GLint blendFactor(GLenum which) {
    GLint factor = 0;
    glGetIntegerv(which, &factor);
    return factor;
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override { resetGL(); }
    lk::HiddenGLWindow& window = glWindow();
};

} // namespace

TEST_F(Drawing, ClearNodeClearsToOpaqueBlackByDefault) {
    // Red is both painted and left as the clear colour, so black can only appear if the node sets
    // its own colour and really clears.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    auto* clear = new SGClearNode;
    clear->compute();
    EXPECT_EQ(window.pixelAt(10, 10), 0x000000ffu);
    clear->release();
}

TEST_F(Drawing, ColoredSpriteDrawsAWhiteQuadAndRestoresState) {
    SGSpriteNode* sprite = makeSprite(200, 100, 100, 50);
    // A 100 by 50 quad centred on (200, 100) spans 150 to 250 and 75 to 125.
    auto quads = captureFeedback([&] { sprite->compute(); });
    ASSERT_EQ(quads.size(), 2u);
    Box box = quadBounds(quads, 0);
    EXPECT_FLOAT_EQ(box.minX, 150);
    EXPECT_FLOAT_EQ(box.maxX, 250);
    EXPECT_FLOAT_EQ(box.minY, 75);
    EXPECT_FLOAT_EQ(box.maxY, 125);
    // In feedback mode GL rasterizes nothing, so the sprite has to be drawn a second time before
    // its pixels can be read.
    sprite->compute();
    EXPECT_EQ(window.pixelAt(200, 100), 0xffffffffu);
    EXPECT_EQ(rgbOf(window.pixelAt(255, 100)), 0u);
    EXPECT_EQ(blendFactor(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(blendFactor(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE_ARB));
    sprite->release();
}

TEST_F(Drawing, OnlyTexturedSpritesSnapTheirCentre) {
    auto* image = new SGImage(makeTexture(4, 4, 0xffffffff), 4, 4, 4, 4, 0);
    SGSpriteNode* textured = makeSprite(10.7f, 20.7f, 10, 10, image);
    SGSpriteNode* plain = makeSprite(10.7f, 20.7f, 10, 10);
    Box t = quadBounds(captureFeedback([&] { textured->compute(); }), 0);
    Box p = quadBounds(captureFeedback([&] { plain->compute(); }), 0);
    // The textured sprite's centre drops its fraction, 10.7 to 10, and half the width of 10 puts
    // the left edge at 5. Rounding to the nearest integer would give 6. The plain sprite keeps
    // 10.7 and starts at 5.7.
    EXPECT_NEAR(t.minX, 5, 1e-4);
    EXPECT_NEAR(t.minY, 15, 1e-4);
    EXPECT_NEAR(p.minX, 5.7f, 1e-4);
    EXPECT_NEAR(p.minY, 15.7f, 1e-4);
    EXPECT_FLOAT_EQ(t.maxS, 4); // the whole texture is stretched over the sprite
    EXPECT_FLOAT_EQ(t.maxT, 4);
    textured->release();
    plain->release();
    image->release();
}

TEST_F(Drawing, TileModeRepeatsAndCutsTheLastCopy) {
    auto* image = new SGImage(makeTexture(32, 32, 0xffffffff), 32, 32, 32, 32, 0);
    SGSpriteNode* sprite = makeSprite(100, 100, 80, 32, image);
    setInteger(sprite->horizontalWrapping, SGWrapTile);
    auto quads = captureFeedback([&] { sprite->compute(); });
    ASSERT_EQ(quads.size(), 6u);
    // The sprite starts at 100 - 40 = 60, and its 80 units hold two whole 32-unit copies and a
    // 16-unit rest. The rest shows texels 0 to 16, so it is cut and not squeezed.
    const float widths[] = {32, 32, 16};
    float left = 60;
    for (int k = 0; k < 3; ++k) {
        Box box = quadBounds(quads, k);
        EXPECT_FLOAT_EQ(box.minX, left);
        EXPECT_FLOAT_EQ(box.maxX - box.minX, widths[k]);
        EXPECT_FLOAT_EQ(box.minS, 0);
        EXPECT_FLOAT_EQ(box.maxS, widths[k]);
        left += widths[k];
    }
    // A sprite without width yields no quad at all, not an empty one.
    setNumber(sprite->width, 0);
    EXPECT_TRUE(captureFeedback([&] { sprite->compute(); }).empty());
    sprite->release();
    image->release();
}

TEST_F(Drawing, FixedModeCentresTheImageAtItsSize) {
    auto* image = new SGImage(makeTexture(64, 16, 0xffffffff), 64, 16, 64, 16, 0);
    SGSpriteNode* sprite = makeSprite(200, 100, 20, 16, image);
    setInteger(sprite->horizontalWrapping, SGWrapFixed);
    // A 20-unit sprite shows the middle of the 64-texel image: (64 - 20) / 2 = 22 texels are cut
    // off on each side, leaving 22 to 42.
    Box narrow = quadBounds(captureFeedback([&] { sprite->compute(); }), 0);
    EXPECT_FLOAT_EQ(narrow.minX, 190);
    EXPECT_FLOAT_EQ(narrow.maxX, 210);
    EXPECT_FLOAT_EQ(narrow.minS, 22);
    EXPECT_FLOAT_EQ(narrow.maxS, 42);
    // Once the sprite is wider than the image, the quad stops at the image's 64 units, 200 - 32 to
    // 200 + 32, instead of filling all 100.
    setNumber(sprite->width, 100);
    Box wide = quadBounds(captureFeedback([&] { sprite->compute(); }), 0);
    EXPECT_FLOAT_EQ(wide.minX, 168);
    EXPECT_FLOAT_EQ(wide.maxX, 232);
    EXPECT_FLOAT_EQ(wide.minS, 0);
    EXPECT_FLOAT_EQ(wide.maxS, 64);
    sprite->release();
    image->release();
}

TEST_F(Drawing, OpacityAndPremultipliedTint) {
    for (int premultiplied : {1, 0}) {
        auto* image = new SGImage(makeTexture(4, 4, 0xffffffff), 4, 4, 4, 4, premultiplied);
        auto* environment = new SGRenderEnvironmentNode;
        environment->setOpacity(0.5f);
        SGSpriteNode* sprite = makeSprite(100, 100, 10, 10, image);
        setColor(sprite->color, 1, 0.5f, 0.5f, 0.5f);
        environment->addNode(sprite);
        environment->compute();
        GLfloat color[4];
        glGetFloatv(GL_CURRENT_COLOR, color);
        // The index is the premultiplied flag. Alpha is 0.5 of the environment times 0.5 of the
        // sprite, 0.25, in both rows. Only a premultiplied image also has its tint scaled by that
        // alpha, so 1 becomes 0.25 and 0.5 becomes 0.125.
        const float expected[2][4] = {{1, 0.5f, 0.5f, 0.25f}, {0.25f, 0.125f, 0.125f, 0.25f}};
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color[i], expected[premultiplied][i]) << premultiplied;
        sprite->release();
        environment->release();
        image->release();
    }
}

// A half-transparent white texture over black: GL_ONE as source factor keeps
// the full texel colour, GL_SRC_ALPHA halves it.
TEST_F(Drawing, PremultipliedImagesBlendWithOne) {
    for (int premultiplied : {1, 0}) {
        // The second round must start over black again, because the first leaves a full white
        // square at the same place.
        resetGL();
        auto* image = new SGImage(makeTexture(4, 4, 0xffffff80), 4, 4, 4, 4, premultiplied);
        SGSpriteNode* sprite = makeSprite(100, 100, 20, 20, image);
        sprite->compute();
        unsigned red = window.pixelAt(100, 100) >> 24;
        EXPECT_NEAR(red, premultiplied ? 255 : 128, 2) << premultiplied;
        sprite->release();
        image->release();
    }
}

TEST_F(Drawing, BlendModes) {
    // Each case draws red over blue. Normal at half alpha mixes both to 0x800080, opaque ignores
    // the alpha, additive and screen keep both channels full, and multiply leaves black as the two
    // share no channel. The unknown mode 7 must behave like normal.
    struct Case {
        int32_t mode;
        float alpha;
        unsigned rgb;
    } cases[] = {
        {SGBlendNormal, 0.5f, 0x800080}, {SGBlendOpaque, 0.5f, 0xff0000}, {SGBlendAdditive, 1, 0xff00ff},
        {SGBlendScreen, 1, 0xff00ff},    {SGBlendMultiply, 1, 0x000000},  {7, 0.5f, 0x800080},
    };
    for (const Case& c : cases) {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SGSpriteNode* sprite = makeSprite(100, 100, 20, 20);
        setColor(sprite->color, 1, 0, 0, c.alpha);
        setInteger(sprite->blendingMode, c.mode);
        sprite->compute();
        unsigned rgb = rgbOf(window.pixelAt(100, 100));
        // Channels are compared one by one with a tolerance of 2, since half of 255 may be rounded
        // either way.
        for (int shift : {16, 8, 0}) {
            EXPECT_NEAR(int((rgb >> shift) & 0xff), int((c.rgb >> shift) & 0xff), 2) << "mode " << c.mode;
        }
        // Whatever the mode, the default blend factors must be back once a lone sprite has drawn.
        EXPECT_EQ(blendFactor(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(blendFactor(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
        sprite->release();
    }
}

TEST_F(Drawing, RendererChangesOnlyWhenTheImageComesOrGoes) {
    auto* image = new SGImage(makeTexture(8, 8, 0xffffffff), 8, 8, 8, 8, 0);
    SGSpriteNode* sprite = makeSprite(100, 100, 16, 16);
    sprite->compute();
    EXPECT_NE(dynamic_cast<SGColoredSpriteRenderer*>(sprite->renderer()), nullptr);
    sprite->image.setImage(image);
    sprite->compute();
    EXPECT_NE(dynamic_cast<SGTexturedSpriteRenderer*>(sprite->renderer()), nullptr);
    setInteger(sprite->horizontalWrapping, SGWrapTile);
    sprite->compute();
    EXPECT_NE(dynamic_cast<SGTexturedSpriteRenderer*>(sprite->renderer()), nullptr);
    sprite->image.clearValue();
    sprite->image.markAsDirty();
    sprite->compute();
    sprite->image.setImage(image);
    sprite->compute();
    EXPECT_NE(dynamic_cast<SGWrapTexturedSpriteRenderer*>(sprite->renderer()), nullptr);
    sprite->release();
    image->release();
}

// The sprite keeps the image it read, so a quiet change of the port leaves it drawable.
TEST_F(Drawing, SpriteHoldsTheImageItLastRead) {
    auto* image = new SGImage(makeTexture(8, 8, 0xffffffff), 8, 8, 8, 8, 0);
    SGSpriteNode* sprite = makeSprite(100, 100, 16, 16, image);
    sprite->compute();
    // The three references belong to the test, the port and the sprite itself. Clearing the port
    // and releasing the test's own leaves just the sprite's, so the image must not be released
    // again at the end.
    EXPECT_EQ(image->retainCount, 3u);
    sprite->image.clearValue();
    image->release();
    EXPECT_EQ(image->retainCount, 1u);
    sprite->compute();
    EXPECT_EQ(window.pixelAt(100, 100), 0xffffffffu);
    sprite->release();
}

TEST_F(Drawing, ChildrenDrawInListOrderAndTwiceWhenAddedTwice) {
    auto* environment = new SGRenderEnvironmentNode;
    const float colors[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    SGSpriteNode* sprites[3];
    for (int i = 0; i < 3; ++i) {
        sprites[i] = makeSprite(100 + 10 * i, 100, 40, 40);
        setColor(sprites[i]->color, colors[i][0], colors[i][1], colors[i][2], 1);
        environment->addNode(sprites[i]);
        // The environment holds its own reference to each child, so the sprites stay usable below
        // until the environment is released.
        sprites[i]->release();
    }
    environment->compute();
    // The sprites span 80 to 120, 90 to 130 and 100 to 140. Red is alone at 85, green covers it at
    // 95, and blue covers both at 110.
    EXPECT_EQ(rgbOf(window.pixelAt(85, 100)), 0xff0000u);
    EXPECT_EQ(rgbOf(window.pixelAt(95, 100)), 0x00ff00u);
    EXPECT_EQ(rgbOf(window.pixelAt(110, 100)), 0x0000ffu);

    environment->addNode(sprites[0]);
    EXPECT_EQ(captureFeedback([&] { environment->compute(); }).size(), 8u);
    // Removal takes out the first entry and keeps the later one, so red now comes last and covers
    // green at 95. The parent pointer is cleared even though the sprite is still a child, and it
    // goes on drawing.
    environment->removeNode(sprites[0]);
    EXPECT_EQ(environment->children.back(), sprites[0]);
    EXPECT_EQ(sprites[0]->parent, nullptr);
    environment->compute();
    EXPECT_EQ(rgbOf(window.pixelAt(95, 100)), 0xff0000u);
    environment->release();
}

TEST_F(Drawing, NestedOpacityMultipliesAndSetOpacityMarksOnlyDirectChildren) {
    auto* outer = new SGRenderEnvironmentNode;
    auto* inner = new SGRenderEnvironmentNode;
    outer->setOpacity(0.5f);
    inner->setOpacity(0.5f);
    outer->addNode(inner);
    SGSpriteNode* sprite = makeSprite(100, 100, 10, 10);
    inner->addNode(sprite);
    outer->compute();
    EXPECT_FLOAT_EQ(quadBounds(captureFeedback([&] { outer->compute(); }), 0).minX, 95);
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[3], 0.25f);
    // The flag is cleared by hand so that the mark found below can only come from setOpacity.
    inner->dirty = 0;
    outer->setOpacity(1.0f);
    EXPECT_EQ(inner->dirty, 1u);
    EXPECT_EQ(sprite->dirty, 0u);
    // The sprite was not marked, so it still draws with the product it cached, 0.5 times 0.5,
    // although the opacities now multiply to 0.5.
    outer->compute();
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[3], 0.25f);
    // Opacity is stored as given, with no clamping to 1.
    outer->setOpacity(2.0f);
    EXPECT_EQ(outer->opacity, 2.0f);
    sprite->release();
    inner->release();
    outer->release();
}

TEST_F(Drawing, ReplicatorStepsEachCopy) {
    struct Case {
        float angle, spacing;
        int32_t copies;
        std::vector<std::pair<float, float>> centres;
    } cases[] = {
        {0, 10, 3, {{100, 100}, {110, 100}, {120, 100}}},
        {90, 5, 2, {{100, 100}, {100, 105}}},
        {0, 0, 1, {{100, 100}}},
        {0, 10, 0, {}},
    };
    for (const Case& c : cases) {
        auto* replicator = new SGReplicatorNode;
        // The case of one copy without spacing leaves the ports alone and so checks their
        // defaults. In the others, copy k is moved by k times the spacing along the angle in
        // degrees: 90 and 5 put the second copy at (100, 105).
        if (c.copies != 1 || c.spacing != 0) {
            setNumber(replicator->angle, c.angle);
            setNumber(replicator->spacing, c.spacing);
            setInteger(replicator->copies, c.copies);
        }
        SGSpriteNode* sprite = makeSprite(100, 100, 2, 2);
        replicator->addNode(sprite);
        auto quads = captureFeedback([&] { replicator->compute(); });
        ASSERT_EQ(quads.size(), 2 * c.centres.size()) << c.angle;
        for (std::size_t k = 0; k < c.centres.size(); ++k) {
            Box box = quadBounds(quads, k);
            // The sprite is 2 units wide, so its centre lies 1 unit past the minimum.
            EXPECT_NEAR(box.minX + 1, c.centres[k].first, 1e-3);
            EXPECT_NEAR(box.minY + 1, c.centres[k].second, 1e-3);
        }
        sprite->release();
        replicator->release();
    }
}

TEST_F(Drawing, WrapNodeOffsets) {
    // The extra copy goes one wrap size towards the opposite side: x = 100 is below half of 480
    // and adds +480, while 300 and exactly 240 add -480. With both axes on, the order is the
    // original, the x copy, the y copy and the diagonal one.
    struct Case {
        bool wrapX, wrapY;
        float x, y;
        std::vector<std::pair<float, float>> offsets;
    } cases[] = {
        {true, false, 100, 0, {{0, 0}, {480, 0}}},
        {true, false, 300, 0, {{0, 0}, {-480, 0}}},
        {true, false, 240, 0, {{0, 0}, {-480, 0}}},
        {true, true, 100, 300, {{0, 0}, {480, 0}, {0, -320}, {480, -320}}},
        {false, false, 100, 100, {{0, 0}}},
    };
    for (const Case& c : cases) {
        auto* wrap = new SGWrapNode;
        SGPortValue flag{};
        flag.boolean = c.wrapX;
        wrap->wrapX.setValue(flag);
        flag.boolean = c.wrapY;
        wrap->wrapY.setValue(flag);
        setNumber(wrap->x, c.x);
        setNumber(wrap->y, c.y);
        setNumber(wrap->wrapWidth, 480);
        setNumber(wrap->wrapHeight, 320);
        SGSpriteNode* sprite = makeSprite(1000, 1000, 2, 2);
        wrap->addNode(sprite);
        // Feedback reports window coordinates, which are clipped; a far-off
        // projection keeps every copy inside.
        glMatrixMode(GL_PROJECTION);
        // glOrtho multiplies onto the current matrix, so the old projection has to be cleared
        // first.
        glLoadIdentity();
        glOrtho(-2000, 4000, -2000, 4000, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        auto quads = captureFeedback([&] { wrap->compute(); });
        ASSERT_EQ(quads.size(), 2 * c.offsets.size());
        for (std::size_t k = 0; k < c.offsets.size(); ++k) {
            Box box = quadBounds(quads, k);
            // The projection spreads 6000 units over 480 by 320 pixels, 12.5 units per column and
            // 18.75 per row. Column 240 thus maps back to 240 * 12.5 - 2000 = 1000, the sprite's
            // own x.
            float unitsPerPixel = 6000.0f / 480, unitsPerRow = 6000.0f / 320;
            EXPECT_NEAR((box.minX + box.maxX) / 2 * unitsPerPixel - 2000, 1000 + c.offsets[k].first, 1);
            EXPECT_NEAR((box.minY + box.maxY) / 2 * unitsPerRow - 2000, 1000 + c.offsets[k].second, 1);
        }
        sprite->release();
        wrap->release();
        resetGL();
    }
}
