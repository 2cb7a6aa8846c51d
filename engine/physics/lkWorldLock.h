#pragma once
// Box2D locks a world for the length of b2World::Step and clears the lock only
// when the step returns normally. An assertion thrown out of a step would leave
// the world refusing every later change, so the step guard clears it.
#include <box2d/box2d.h>

void lkUnlockWorld(b2World& world);
