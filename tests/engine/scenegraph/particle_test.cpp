/*
 * Drives a particle system through its ports and checks where, when and how its particles are
 * drawn. A test sets the time port and computes, so the clock moves only as the test says, and
 * birth times and lifetimes are written into the particles where exact ages matter. Positions and
 * tints are read from feedback polygons; blending and texturing are read from window pixels, which
 * need a compute outside feedback.
 */
#include <gtest/gtest.h>

#include "engine/scenegraph/nodes/SGParticleSystemNode.h"
#include "tests/engine/scenegraph/GLSupport.h"

using namespace lk::test;

namespace {

using ID = SGParticleSystemNode::PortID;

void setNumber(SGParticleSystemNode* node, ID id, float number) {
    SGPortValue v{};
    v.number = number;
    node->portForID(id)->setValue(v);
}

void setInteger(SGParticleSystemNode* node, ID id, int32_t integer) {
    SGPortValue v{};
    v.integer = integer;
    node->portForID(id)->setValue(v);
}

// Sets the start and target colour alike, so the tint stays the same over the particle's life.
void setWhite(SGParticleSystemNode* node, float alpha) {
    SGPortValue v{};
    v.color[0] = v.color[1] = v.color[2] = 1;
    v.color[3] = alpha;
    node->portForID(ID::colorID)->setValue(v);
    node->portForID(ID::colorTargetID)->setValue(v);
}

// One particle of size 4 at (100, 100), launched upwards at speed 10 with gravity -10.
SGParticleSystemNode* makeSystem() {
    // The pool holds one particle, and size equals target size, so the quad does not grow or
    // shrink with age.
    auto* node = new SGParticleSystemNode;
    setInteger(node, ID::numParticlesID, 1);
    setInteger(node, ID::spawnParticlesID, 1);
    setNumber(node, ID::lifetimeID, 2);
    setNumber(node, ID::xID, 100);
    setNumber(node, ID::yID, 100);
    setNumber(node, ID::directionID, 90);
    setNumber(node, ID::speedID, 10);
    setNumber(node, ID::gravityYID, -10);
    setNumber(node, ID::sizeID, 4);
    setNumber(node, ID::sizeTargetID, 4);
    setWhite(node, 1);
    return node;
}

std::vector<FeedbackPolygon> computeAt(SGParticleSystemNode* node, float time) {
    // The time must be set before computing, because ages are measured from this port.
    setNumber(node, ID::timeID, time);
    return captureFeedback([&] { node->compute(); });
}

class Particles : public ::testing::Test {
protected:
    void SetUp() override { resetGL(); }
};

} // namespace

TEST(ParticleMath, Interpolate) {
    struct Case {
        // Halfway through, 0 to 10 gives 5. An elapsed time beyond the duration stays at the
        // target, and a duration of 0 gives the target at once instead of dividing by zero.
        float from, to, duration, elapsed, result;
    } cases[] = {{0, 10, 2, 1, 5}, {0, 10, 2, 3, 10}, {10, 0, 2, 1, 5},
                 {10, 0, 2, 3, 0}, {4, 4, 0, 1, 4},   {0, 10, 0, 1, 10}};
    for (const Case& c : cases) EXPECT_EQ(interpolate(c.from, c.to, c.duration, c.elapsed), c.result);
}

TEST(ParticleMath, RandFloatOrdersItsBounds) {
    for (int i = 0; i < 1000; ++i) {
        // The bounds are given in reverse, yet the result must be at least 1 and below 5.
        float r = randFloat(5, 1);
        EXPECT_GE(r, 1.0f);
        EXPECT_LT(r, 5.0f);
    }
}

TEST_F(Particles, MotionAtKnownTimes) {
    SGParticleSystemNode* node = makeSystem();
    EXPECT_TRUE(computeAt(node, 1).empty()); // born now, age 0
    ASSERT_EQ(node->particles[0].birthTime, 1.0f);
    // Fixed by hand so that the ages below are compared with exactly 2.
    node->particles[0].lifetime = 2;
    setInteger(node, ID::spawnParticlesID, 0);
    auto quads = computeAt(node, 2);
    ASSERT_EQ(quads.size(), 2u);
    Box box = quadBounds(quads, 0);
    EXPECT_NEAR((box.minX + box.maxX) / 2, 100, 1e-3);
    // At age 1 the height is 100 + 10 * 1 - 10 * 1 / 2 = 105. The launch is straight up, so x
    // stays at 100.
    EXPECT_NEAR((box.minY + box.maxY) / 2, 105, 1e-3);
    EXPECT_NEAR(box.maxX - box.minX, 4, 1e-3);
    EXPECT_TRUE(computeAt(node, 3).empty());
    EXPECT_TRUE(computeAt(node, 5).empty()); // spawning off: no rebirth
    node->release();
}

TEST_F(Particles, DeadParticlesAreRebornAndDrawnAtTheNextComputation) {
    SGParticleSystemNode* node = makeSystem();
    computeAt(node, 1);
    // Gives the particle a known life from 2 to 4. At 4 it is dead and not drawn, but keeps its
    // birth time; at 4.5 it is reborn with age 0, still undrawn; at 4.75 its age is 0.25 and its
    // quad appears.
    node->particles[0].birthTime = 2;
    node->particles[0].lifetime = 2;
    EXPECT_EQ(computeAt(node, 4).size(), 0u); // age 2 is not below the lifetime
    EXPECT_EQ(node->particles[0].birthTime, 2.0f);
    EXPECT_TRUE(computeAt(node, 4.5f).empty());
    EXPECT_EQ(node->particles[0].birthTime, 4.5f);
    EXPECT_EQ(computeAt(node, 4.75f).size(), 2u);
    node->release();
}

TEST_F(Particles, PoolSizeIsReadOnce) {
    SGParticleSystemNode* node = makeSystem();
    setInteger(node, ID::numParticlesID, 3);
    computeAt(node, 1);
    // The particles exist since the first computation, so this larger number must have no effect.
    setInteger(node, ID::numParticlesID, 10);
    computeAt(node, 1.5f);
    EXPECT_EQ(node->particleCount, 3);
    node->release();
}

TEST_F(Particles, UntexturedParticlesDisableTheTextureTarget) {
    GLuint black = makeTexture(4, 4, 0x000000ff);
    // Left bound on purpose: if the texture target stayed enabled while drawing, the particle
    // would come out black instead of white.
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, black);
    SGParticleSystemNode* node = makeSystem();
    setNumber(node, ID::sizeID, 10);
    setNumber(node, ID::sizeTargetID, 10);
    computeAt(node, 1);
    node->particles[0].lifetime = 2;
    setNumber(node, ID::timeID, 2);
    node->compute();
    EXPECT_EQ(glWindow().pixelAt(100, 105), 0xffffffffu);
    // The node has to enable the target again afterwards, for whatever is drawn next.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE_ARB));
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    node->release();
    glDeleteTextures(1, &black);
}

TEST_F(Particles, PremultipliedImagesHalveTheTintAndBlendWithOne) {
    auto* image = new SGImage(makeTexture(4, 4, 0xffffff80), 4, 4, 4, 4, 1);
    SGParticleSystemNode* node = makeSystem();
    node->portForID(ID::imageID)->setImage(image);
    setNumber(node, ID::sizeID, 10);
    setNumber(node, ID::sizeTargetID, 10);
    setWhite(node, 0.5f);
    computeAt(node, 1);
    node->particles[0].lifetime = 2;
    auto quads = computeAt(node, 2);
    ASSERT_EQ(quads.size(), 2u);
    // White times the alpha of 0.5 gives 0.5 in the colour as well, as premultiplied blending
    // requires.
    EXPECT_NEAR(quads[0][0].color[0], 0.5f, 1e-3);
    EXPECT_NEAR(quads[0][0].color[3], 0.5f, 1e-3);
    // Rectangle textures are addressed in texels, so the right edge of a texture 4 wide is 4, not
    // 1.
    EXPECT_FLOAT_EQ(quadBounds(quads, 0).maxS, 4); // the whole texture on every particle

    // Full alpha makes the tint factor 1, so brightness now depends on the blend function alone.
    // The time is still 2, which keeps the particle at (100, 105).
    setWhite(node, 1);
    node->compute();
    // GL_ONE keeps the texel's full colour where GL_SRC_ALPHA would halve it.
    EXPECT_NEAR(int(glWindow().pixelAt(100, 105) >> 24), 255, 2);
    node->release();
    image->release();
}
