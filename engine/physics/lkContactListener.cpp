#include "engine/physics/lkContactListener.h"

#include "engine/core/LKEngineScript.h"
#include "engine/physics/lkHandles.h"
#include "engine/physics/lkUserData.h"

namespace {

bool isSensorFixture(b2Fixture* fixture) {
    const lkFixtureUserData* record = lkFixtureRecord(fixture);
    return record && record->fixtureID == lkFixtureUserData::sensorFixtureID;
}

bool isFollowed(b2Fixture* fixture) {
    return isSensorFixture(fixture) || getSensorFixture(fixture->GetBody()) != nullptr;
}

struct HandlerCall {
    const char* name;
    b2Fixture* first;
    b2Fixture* second;
};

// Runs protected: looking the global up can raise too (a strict globals table).
int callHandlerProtected(lua_State* L) {
    const auto* call = static_cast<const HandlerCall*>(lua_touserdata(L, 1));
    lua_getglobal(L, call->name);
    lkPushTrackedHandle(L, call->first, lkMetatable::Fixture);
    lkPushTrackedHandle(L, call->second, lkMetatable::Fixture);
    lua_call(L, 2, 0);
    return 0;
}

} // namespace

b2Fixture* getSensorFixture(b2Body* body) {
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        if (isSensorFixture(fixture)) return fixture;
    }
    return nullptr;
}

// Box2D may report the two fixtures in either order, so both are tried.
lkContactListener::PairMap::iterator lkContactListener::findPair(b2Fixture* a, b2Fixture* b) {
    auto found = touchingPairs_.find({a, b});
    return found != touchingPairs_.end() ? found : touchingPairs_.find({b, a});
}

void lkContactListener::BeginContact(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (!isFollowed(a) || !isFollowed(b)) return;
    auto found = findPair(a, b);
    if (found != touchingPairs_.end()) {
        // A further contact only raises the count: after two begins, the first end leaves 1 and
        // the end handler waits for the second.
        ++found->second;
        return;
    }
    callHandler(LKScript::fixtureCollisionBegan, a, b);
    touchingPairs_.emplace(FixturePair{a, b}, 1);
}

void lkContactListener::EndContact(b2Contact* contact) {
    auto found = findPair(contact->GetFixtureA(), contact->GetFixtureB());
    if (found == touchingPairs_.end()) return;
    if (--found->second > 0) return;
    // Copied out because erase invalidates the iterator, and the end handler needs the fixtures in
    // the order they were stored.
    FixturePair pair = found->first;
    touchingPairs_.erase(found);
    callHandler(LKScript::fixtureCollisionEnded, pair.first, pair.second);
}

// Handler errors, a missing handler included, are dropped: the step goes on.
void lkContactListener::callHandler(const char* name, b2Fixture* first, b2Fixture* second) {
    HandlerCall call{name, first, second};
    int top = lua_gettop(L_);
    ++handlerDepth_;
    lua_cpcall(L_, callHandlerProtected, &call);
    --handlerDepth_;
    // Drops the error message that lua_cpcall leaves on the stack when the handler fails.
    lua_settop(L_, top);
}
