// The bridge's host classes, so that scripts and observers see them by name.
#include <mutex>

#include "engine/bridge/LKLuaState.h"
#include "engine/bridge/LuaArray.h"
#include "engine/bridge/LuaObject.h"
#include "engine/bridge/luaObjc.h"
#include "platform/runtime/ClassDef.h"

void registerBridgeClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        lk::ClassDef<LuaObjectObserver>("LuaObjectObserver")
            .factory({})
            .method("objectAddedForKey:", &LuaObjectObserver::objectAddedForKey)
            .method("objectRemovedForKey:", &LuaObjectObserver::objectRemovedForKey)
            .method("valueDidChangeForKey:", &LuaObjectObserver::valueDidChangeForKey);
        // Their Lua-facing operations take the state lock, which a Lua caller already
        // holds, so scripts get the names and the root object's methods only.
        lk::ClassDef<LuaObject>("LuaObject").method("copyWithZone:", &LuaObject::copyWithZone);
        lk::ClassDef<LuaArray, lk::MutableArray>("LuaArray");
        lk::ClassDef<LuaState>("LuaState")
            .method("totalMemoryAllocated", &LuaState::totalMemoryAllocated)
            .method("collectGarbage", &LuaState::collectGarbage);
        lk::ClassDef<LKLuaState, LuaState>("LKLuaState")
            .method("targetDisplayResolution", &LKLuaState::targetDisplayResolution)
            .method("resolutionIndependence", &LKLuaState::resolutionIndependence)
            .method("intendedDisplaySize", &LKLuaState::intendedDisplaySize)
            .method("makeOpenALContextCurrent", &LKLuaState::makeOpenALContextCurrent);
    });
}
