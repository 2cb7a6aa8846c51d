#include "engine/bridge/LKLuaState.h"

#include "engine/audio/LKAudioContext.h"
#include "engine/bridge/LKExternalFunctionTable.h"
#include "engine/bridge/LuaObject.h"
#include "engine/core/LKEngineScript.h"
#include "engine/core/LKEntryPoints.h"

// Names the class because virtual dispatch in a destructor does not reach further than this class
// anyway.
LKLuaState::~LKLuaState() { LKLuaState::close(); }

lk::Ref<LKLuaState> LKLuaState::initWithEnginePath(const std::string& enginePath,
                                                   const std::optional<std::string>& savePath,
                                                   const std::function<void(LK_State*)>& beforeInit) {
    auto state = lk::make<LKLuaState>();
    LK_State* S = LK_NewState(0);
    S->callbackInfo.gameContext = state.get();
    S->callbackInfo.callExternalFunction = callExternalFunction;
    if (beforeInit) beforeInit(S);
    LK_Init(S, enginePath.c_str(), savePath ? savePath->c_str() : nullptr);
    lua_settop(S->lua, 0); // initialisation may leave library tables behind
    state->attach(S->lua);
    state->S_ = S;
    return state;
}

lk::Ref<LuaObject> LKLuaState::game() {
    LuaObject* global = globalObject();
    if (!global) return nullptr;
    // Null as well when the global holds something other than a Lua object.
    return lk::Ref<LuaObject>(dynamic_cast<LuaObject*>(global->valueForKey(LKScript::game).get()));
}

int LKLuaState::targetDisplayResolution() { return S_ ? LK_GetTargetDisplayResolution(S_) : 0; }

int LKLuaState::resolutionIndependence() { return S_ ? LK_GetResolutionIndependence(S_) : 0; }

LKSize LKLuaState::intendedDisplaySize() {
    int width = 0, height = 0;
    if (S_) LK_GetIntendedDisplaySize(S_, &width, &height);
    return {static_cast<double>(width), static_cast<double>(height)};
}

void LKLuaState::makeOpenALContextCurrent() {
    if (S_ && S_->audioContext) LKAudioContextMakeCurrent(S_->audioContext);
}

void LKLuaState::close() {
    // Must come before LK_DestroyState, since releasing a LuaObject frees its reference inside the
    // Lua state.
    releaseGlobalObject();
    if (S_) {
        LK_DestroyState(S_);
        S_ = nullptr;
        L_ = nullptr;
    }
}
