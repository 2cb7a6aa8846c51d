#pragma once
// A fixed pool of particles flying from an emitter; motion, size and colour
// are closed-form functions of each particle's age on the `time` clock.
#include <memory>

#include "engine/scenegraph/SGNode.h"

struct SGParticle {
    float velocityX, velocityY;
    float originX, originY;
    float angularVelocity;
    float birthTime;
    float lifetime;
    float startWidth, startHeight;
    float targetWidth, targetHeight;
    float startRotation;
    float colorTransitionTime;
    int32_t initialized;
};

// A value in [min(a, b), max(a, b)) from the process-wide rand().
float randFloat(float a, float b);
// Moves linearly from `from` to `to` over duration, then stays at `to`.
float interpolate(float from, float to, float duration, float elapsed);
// A quad of the given size around the origin, texels (s0, t0) to (s1, t1).
void drawParticle(float width, float height, float s0, float t0, float s1, float t1);

class SGParticleSystemNode : public SGNode {
public:
    enum PortID {
        timeID = 0,
        spawnParticlesID,
        numParticlesID,
        imageID,
        directionID,
        lifetimeID,
        lifestartID,
        colorID,
        colorTargetID,
        colorTransitionTimeID,
        xID,
        yID,
        rotationID,
        sizeID,
        sizeTargetID,
        sizeTransitionTimeID,
        gravityXID,
        gravityYID,
        speedID,
        angularVelocityID,
        blendingModeID,
        portCount,
    };

    SGParticleSystemNode();
    void compute() override;
    SGPort* portForID(int32_t id) override;

    void allocateParticles();
    void updateParticleSystem();
    void refreshParticles(float time);
    void randomizeParticle(SGParticle& p);
    void renderAtTime(float time);

    SGPort ports[portCount];

    std::unique_ptr<SGParticle[]> particles;
    int32_t particleCount = 0;

    struct Parameters {
        float x, y, rotation, lifetime;
        const SGImage* image; // borrowed: read from the port before every draw
        float direction;
        float color[4];
        float colorTarget[4];
        float colorTransitionTime, size, sizeTarget, sizeTransitionTime;
        float gravityX, gravityY, speed, angularVelocity;
        float lifestart;
    } cached{};

private:
    SGPort& port(PortID id) { return ports[id]; }
};
