#include "engine/scenegraph/nodes/SGParticleSystemNode.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/scenegraph/SGAssert.h"
#include "engine/scenegraph/SGGLState.h"
#include "engine/scenegraph/SGModuleKinds.h"
#include "engine/scenegraph/nodes/SGSpriteRenderer.h"

namespace {

constexpr const char* kUnit = "engine/scenegraph/nodes/SGParticleSystemNode";

// Indexed by PortID, so an ID inserted in the enum needs its type at the same place here; a table
// left too short still compiles, with zeros at its end.
constexpr SGPortValueType portTypes[SGParticleSystemNode::portCount] = {
    NUMBER, BOOLEAN, INTEGER, IMAGE,  NUMBER, NUMBER, NUMBER, COLOR,  COLOR,  NUMBER,  NUMBER,
    NUMBER, NUMBER,  NUMBER,  NUMBER, NUMBER, NUMBER, NUMBER, NUMBER, NUMBER, INTEGER,
};

float radiansOf(float degrees) { return static_cast<float>(degrees * 0.017453292519943295); }

} // namespace

// The bounds may come in either order: randFloat(0, -3) draws from -3 to 0, and equal bounds give
// that value back.
float randFloat(float a, float b) {
    float lo = std::min(a, b);
    float hi = std::max(a, b);
    float range = hi - lo;
    return static_cast<float>(lo + (std::rand() / 2147483649.0) * range);
}

// fminf/fmaxf keep `to` when the step is NaN (a zero duration at age 0).
float interpolate(float from, float to, float duration, float elapsed) {
    float d = to - from;
    // From 10 to 4 over 2, d is -6: at 1 the step is -3 and the result 7; at 3 the step of -9 is
    // held at -6, giving 4. A zero duration gives `to` as soon as elapsed is positive.
    float v = d / duration * elapsed;
    return d >= 0 || std::isnan(d) ? from + std::fmin(v, d) : from + std::fmax(v, d);
}

void drawParticle(float width, float height, float s0, float t0, float s1, float t1) {
    float hw = 0.5f * width;
    float hh = 0.5f * height;
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex3f(-hw, -hh, 0);
    glTexCoord2f(s1, t0);
    glVertex3f(hw, -hh, 0);
    glTexCoord2f(s1, t1);
    glVertex3f(hw, hh, 0);
    glTexCoord2f(s0, t1);
    glVertex3f(-hw, hh, 0);
    glEnd();
}

SGParticleSystemNode::SGParticleSystemNode() {
    for (int id = 0; id < portCount; ++id) addInputPort(&ports[id], portTypes[id]);
}

SGPort* SGParticleSystemNode::portForID(int32_t id) {
    return id >= 0 && id < portCount ? &ports[id] : nullptr;
}

void SGParticleSystemNode::compute() {
    dirty = 0;
    if (!particles) {
        allocateParticles();
        updateParticleSystem();
        for (int32_t i = 0; i < particleCount; ++i) {
            // With lifestart 2 the first launches are spread over clock times 0 to 2 instead of
            // coming in one burst: a record given 0.5 waits for a refresh whose time is past 0.5.
            particles[i].birthTime = randFloat(0, cached.lifestart);
            particles[i].initialized = 0;
        }
    } else {
        updateParticleSystem();
    }
    float time = port(timeID).getValue().number;
    refreshParticles(time);
    renderAtTime(time);
}

// Records start with a lifetime of 0: they appear only through a rebirth.
void SGParticleSystemNode::allocateParticles() {
    SGParticleSystemNode& particleSystem = *this;
    SG_ASSERT(kUnit, particleSystem.particles == NULL);
    particleCount = port(numParticlesID).getValue().integer;
    // The count is taken once, so later changes of the port do not resize the pool. Zero or less
    // still gives a non-null empty array, which keeps compute from allocating again.
    particles = std::make_unique<SGParticle[]>(std::max(particleCount, 0));
    cached.lifestart = port(lifestartID).getValue().number;
}

void SGParticleSystemNode::updateParticleSystem() {
    cached.x = port(xID).getValue().number;
    cached.y = port(yID).getValue().number;
    cached.rotation = port(rotationID).getValue().number;
    cached.lifetime = port(lifetimeID).getValue().number;
    cached.image = port(imageID).getValue().image;
    cached.direction = port(directionID).getValue().number;
    SGPortValue color = port(colorID).getValue();
    std::copy(color.color, color.color + 4, cached.color);
    SGPortValue colorTarget = port(colorTargetID).getValue();
    std::copy(colorTarget.color, colorTarget.color + 4, cached.colorTarget);
    cached.colorTransitionTime = port(colorTransitionTimeID).getValue().number;
    cached.size = port(sizeID).getValue().number;
    cached.sizeTarget = port(sizeTargetID).getValue().number;
    cached.sizeTransitionTime = port(sizeTransitionTimeID).getValue().number;
    cached.gravityX = port(gravityXID).getValue().number;
    cached.gravityY = port(gravityYID).getValue().number;
    cached.speed = port(speedID).getValue().number;
    cached.angularVelocity = port(angularVelocityID).getValue().number;
}

void SGParticleSystemNode::refreshParticles(float time) {
    // With spawning off, particles in flight are still drawn until their lifetime ends, but none
    // is relaunched.
    if (!port(spawnParticlesID).getValue().boolean) return;
    for (int32_t i = 0; i < particleCount; ++i) {
        SGParticle& p = particles[i];
        if (time > p.birthTime + p.lifetime) {
            // A relaunched particle has age 0 in this run, which renderAtTime skips, so it first
            // shows once the clock has moved on.
            p.birthTime = time;
            randomizeParticle(p);
        }
    }
}

// Size, origin, velocity and rotation are frozen at launch, so moving the emitter affects only
// later launches. Colours, gravity and sizeTransitionTime are read from cached while drawing, so
// changing them alters particles in flight too.
void SGParticleSystemNode::randomizeParticle(SGParticle& p) {
    // A lifetime of 2 gives particles between 1 and 2, so those launched together do not all
    // expire together.
    p.lifetime = randFloat(0.5f * cached.lifetime, cached.lifetime);
    float a = radiansOf(cached.direction);
    p.velocityX = std::cos(a) * cached.speed;
    p.velocityY = std::sin(a) * cached.speed;
    p.startWidth = p.startHeight = cached.size;
    p.targetWidth = p.targetHeight = cached.sizeTarget;
    p.angularVelocity = cached.angularVelocity;
    p.startRotation = cached.rotation;
    p.originX = cached.x;
    p.originY = cached.y;
    p.colorTransitionTime = cached.colorTransitionTime;
    p.initialized = 1;
}

void SGParticleSystemNode::renderAtTime(float time) {
    SGGLDrawingScope drawing;
    int32_t blendMode = port(blendingModeID).getValue().integer;
    const SGImage* image = cached.image;
    bool premultiplied = false;
    float s0 = 0.0f;
    float t0 = 0.0f;
    float s1 = 1.0f;
    float t1 = 1.0f;
    if (image) {
        premultiplied = image->premultiplied != 0;
        SGSetBlendMode(blendMode, premultiplied);
        SGGLSetTexturing(true);
        // Particles are sized and turned freely.
        SGTexelSource source = SGTexelsOf(image, false);
        SGGLBindTexture(source.texture);
        s0 = static_cast<float>(source.s0);
        t0 = static_cast<float>(source.t0);
        s1 = static_cast<float>(source.s0 + image->width);
        t1 = static_cast<float>(source.t0 + image->height);
    } else {
        SGSetBlendMode(blendMode, 0);
        SGGLSetTexturing(false);
    }
    for (int32_t i = 0; i < particleCount; ++i) {
        SGParticle& p = particles[i];
        float age = time - p.birthTime;
        if (!(age > 0 && p.lifetime > age)) continue;
        if (!p.initialized) randomizeParticle(p);
        float width = interpolate(p.startWidth, p.targetWidth, cached.sizeTransitionTime, age);
        float height = interpolate(p.startHeight, p.targetHeight, cached.sizeTransitionTime, age);
        float rgba[4];
        for (int c = 0; c < 4; ++c) {
            rgba[c] = interpolate(cached.color[c], cached.colorTarget[c], p.colorTransitionTime, age);
        }
        if (premultiplied) {
            for (int c = 0; c < 3; ++c) rgba[c] *= rgba[3];
        }
        SGGLColor(rgba);
        float x = p.originX + (p.velocityX + 0.5f * (cached.gravityX * age)) * age;
        float y = p.originY + (p.velocityY + 0.5f * (cached.gravityY * age)) * age;
        float angle = p.startRotation + p.angularVelocity * age;
        if (SGPlacedWithoutMatrix(angle)) {
            float hw = 0.5f * width;
            float hh = 0.5f * height;
            const float corners[4][2] = {
                {x - hw, y - hh}, {x + hw, y - hh}, {x + hw, y + hh}, {x - hw, y + hh}};
            const float texels[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            SGGLQuad(corners, texels);
            continue;
        }
        SGGLModelView place;
        if (SGGLCurrentModelView(&place)) {
            place.translate(x, y);
            place.rotate(angle);
            float hw = 0.5f * width;
            float hh = 0.5f * height;
            const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
            const float texels[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            SGGLTransformedQuad(place, corners, texels);
            continue;
        }
        SGGLBeginImmediate();
        glPushMatrix();
        glTranslatef(x, y, 0);
        glRotatef(angle, 0, 0, 1);
        drawParticle(width, height, s0, t0, s1, t1);
        glPopMatrix();
    }
}

namespace {

int particleSystemNode_new(lua_State* L) {
    return SGPushNewNode<SGParticleSystemNode>(L, "scenegraph.particleSystemNodeMT");
}

const luaL_Reg particleSystemNodeFunctions[] = {{"new", particleSystemNode_new}, {nullptr, nullptr}};

const SGConst_reg particleSystemNodeConstants[] = {
    {"time", SGParticleSystemNode::timeID},
    {"spawnParticles", SGParticleSystemNode::spawnParticlesID},
    {"numParticles", SGParticleSystemNode::numParticlesID},
    {"image", SGParticleSystemNode::imageID},
    {"direction", SGParticleSystemNode::directionID},
    {"lifetime", SGParticleSystemNode::lifetimeID},
    {"lifestart", SGParticleSystemNode::lifestartID},
    {"color", SGParticleSystemNode::colorID},
    {"colorTarget", SGParticleSystemNode::colorTargetID},
    {"colorTransitionTime", SGParticleSystemNode::colorTransitionTimeID},
    {"x", SGParticleSystemNode::xID},
    {"y", SGParticleSystemNode::yID},
    {"rotation", SGParticleSystemNode::rotationID},
    {"size", SGParticleSystemNode::sizeID},
    {"sizeTarget", SGParticleSystemNode::sizeTargetID},
    {"sizeTransitionTime", SGParticleSystemNode::sizeTransitionTimeID},
    {"gravityX", SGParticleSystemNode::gravityXID},
    {"gravityY", SGParticleSystemNode::gravityYID},
    {"speed", SGParticleSystemNode::speedID},
    {"angularVelocity", SGParticleSystemNode::angularVelocityID},
    {"blendingMode", SGParticleSystemNode::blendingModeID},
    {nullptr, 0},
};

} // namespace

const SGKindLib SGParticleSystemNodeLib = {particleSystemNodeFunctions, particleSystemNodeConstants};
