/*
 * Frees a fixture's record when Box2D destroys it with its body.
 */
#include "engine/physics/lkDestructionListener.h"

#include "engine/physics/lkUserData.h"

void lkDestructionListener::SayGoodbye(b2Fixture* fixture) { lkReleaseFixtureRecord(fixture); }
