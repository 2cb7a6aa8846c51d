#pragma once
// Tells the engine script when two followed fixtures start and stop touching,
// through the global functions "fixtureCollisionBegan" and "fixtureCollisionEnded".
#include <cstdint>
#include <map>
#include <utility>

#include <box2d/box2d.h>

#include "engine/core/lua.hpp"

// The first fixture of body whose record has the sensor fixture ID, or null.
b2Fixture* getSensorFixture(b2Body* body);

class lkContactListener : public b2ContactListener {
public:
    explicit lkContactListener(lua_State* L) : L_(L) {}
    ~lkContactListener() override = default;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

    // The thread of the world's Lua state that handlers run on. Set by every call
    // that can report contacts, so a handler never runs on a finished coroutine.
    void setLuaState(lua_State* L) { L_ = L; }
    // True while a handler runs: the script must not change the world's structure then.
    bool isCallingHandler() const { return handlerDepth_ > 0; }
    std::size_t touchingPairCount() const { return touchingPairs_.size(); }

private:
    using FixturePair = std::pair<b2Fixture*, b2Fixture*>;
    using PairMap = std::map<FixturePair, int32_t>;

    PairMap::iterator findPair(b2Fixture* a, b2Fixture* b);
    void callHandler(const char* name, b2Fixture* first, b2Fixture* second);

    PairMap touchingPairs_;
    lua_State* L_;
    int handlerDepth_ = 0;
};
