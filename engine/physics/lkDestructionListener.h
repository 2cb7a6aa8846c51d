#pragma once
// Releases the records of fixtures that Box2D destroys together with their body.
#include <box2d/box2d.h>

class lkDestructionListener : public b2DestructionListener {
public:
    ~lkDestructionListener() override = default;
    // The module creates no joints; joint records do not exist.
    void SayGoodbye(b2Joint*) override {}
    void SayGoodbye(b2Fixture* fixture) override;
};
