#pragma once
// The records the physics glue attaches to Box2D bodies and fixtures as user
// data. They drive the contact filter and name the actor and role of a fixture
// in the contact callbacks.
#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

using lkCategoryList = std::vector<int32_t>;

// Appends value, even when it is already present.
void lkCategoryListAdd(lkCategoryList& list, int32_t value);
// Removes the first entry equal to value, if any.
void lkCategoryListRemove(lkCategoryList& list, int32_t value);
// True when some value of first equals some value of second.
bool hasIntersection(const lkCategoryList& first, const lkCategoryList& second);

struct lkActorUserData {
    int32_t actorID = 0;
    lkCategoryList collisionCategories;

    void addCollisionCategory(int32_t category) { lkCategoryListAdd(collisionCategories, category); }
    void removeCollisionCategory(int32_t category) { lkCategoryListRemove(collisionCategories, category); }
};

struct lkFixtureUserData {
    // The fixture ID that marks a body's sensor fixture.
    static constexpr int32_t sensorFixtureID = 2;

    int32_t fixtureID = 0;
    lkCategoryList collisionMaskCategories;

    void addCollisionMaskCategory(int32_t category) { lkCategoryListAdd(collisionMaskCategories, category); }
    void removeCollisionMaskCategory(int32_t category) {
        lkCategoryListRemove(collisionMaskCategories, category);
    }
};

// The records stored in Box2D's user-data fields (null when none is attached).
inline lkActorUserData* lkActorRecord(b2Body* body) {
    return reinterpret_cast<lkActorUserData*>(body->GetUserData().pointer);
}
inline lkFixtureUserData* lkFixtureRecord(b2Fixture* fixture) {
    return reinterpret_cast<lkFixtureUserData*>(fixture->GetUserData().pointer);
}
inline void lkSetActorRecord(b2Body* body, lkActorUserData* record) {
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
}
inline void lkSetFixtureRecord(b2Fixture* fixture, lkFixtureUserData* record) {
    fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
}

// Detaches and deletes the fixture's record.
void lkReleaseFixtureRecord(b2Fixture* fixture);
// Detaches and deletes the records of the body and of all its fixtures.
void lkReleaseBodyRecords(b2Body* body);
