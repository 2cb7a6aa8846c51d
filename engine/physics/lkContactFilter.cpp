/*
 * Answers Box2D's question whether two fixtures may touch, from the records on fixtures and
 * bodies. Their IDs must match, then one fixture's mask has to share a value with the categories
 * of the other's body.
 */
#include "engine/physics/lkContactFilter.h"

#include "engine/physics/lkUserData.h"

namespace {

const lkCategoryList noCategories;

// Two fixtures without records both read -1, yet their empty masks still keep them apart.
int32_t fixtureIDOf(b2Fixture* fixture) {
    const lkFixtureUserData* record = lkFixtureRecord(fixture);
    return record ? record->fixtureID : -1;
}

const lkCategoryList& maskOf(b2Fixture* fixture) {
    const lkFixtureUserData* record = lkFixtureRecord(fixture);
    return record ? record->collisionMaskCategories : noCategories;
}

const lkCategoryList& bodyCategoriesOf(b2Fixture* fixture) {
    const lkActorUserData* record = lkActorRecord(fixture->GetBody());
    return record ? record->collisionCategories : noCategories;
}

} // namespace

bool lkContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
    if (fixtureIDOf(fixtureA) != fixtureIDOf(fixtureB)) return false;
    if (hasIntersection(maskOf(fixtureA), bodyCategoriesOf(fixtureB))) return true;
    return hasIntersection(maskOf(fixtureB), bodyCategoriesOf(fixtureA));
}
