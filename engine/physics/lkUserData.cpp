/*
 * Edits and compares the category lists in the records of bodies and fixtures, and frees those
 * records. Lists may hold duplicates, so a value added twice must be removed twice.
 */
#include "engine/physics/lkUserData.h"

#include <algorithm>

void lkCategoryListAdd(lkCategoryList& list, int32_t value) { list.push_back(value); }

void lkCategoryListRemove(lkCategoryList& list, int32_t value) {
    auto found = std::find(list.begin(), list.end(), value);
    if (found != list.end()) list.erase(found);
}

bool hasIntersection(const lkCategoryList& first, const lkCategoryList& second) {
    for (int32_t value : first) {
        if (std::find(second.begin(), second.end(), value) != second.end()) return true;
    }
    return false;
}

void lkReleaseFixtureRecord(b2Fixture* fixture) {
    delete lkFixtureRecord(fixture);
    // Leaves null behind, so a second release finds nothing and deletes nothing.
    lkSetFixtureRecord(fixture, nullptr);
}

void lkReleaseBodyRecords(b2Body* body) {
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        lkReleaseFixtureRecord(fixture);
    }
    delete lkActorRecord(body);
    lkSetActorRecord(body, nullptr);
}
