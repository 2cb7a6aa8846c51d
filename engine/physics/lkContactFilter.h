#pragma once
// Decides from the actor and fixture records which fixtures may collide;
// Box2D's own filter data on fixtures is not consulted.
#include <box2d/box2d.h>

class lkContactFilter : public b2ContactFilter {
public:
    ~lkContactFilter() override = default;
    // Same fixture ID, and the mask of one fixture names a category of the
    // other fixture's body (tried both ways).
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
