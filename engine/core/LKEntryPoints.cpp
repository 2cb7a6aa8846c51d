#include "engine/core/LKEntryPoints.h"

#include <initializer_list>

#include "engine/audio/LKAudioContext.h"
#include "engine/core/LKEngineScript.h"
#include "engine/core/LKLuaCall.h"
#include "engine/core/LKState.h"

namespace {

enum class Audio { no, yes };

// Pushes the global, lets pushArguments push the arguments, and calls it
// protected. Returns whether the call succeeded; a failure is reported.
template <typename PushArguments>
bool callGlobal(LK_State* state, const char* name, Audio audio, int results, PushArguments pushArguments) {
    lua_State* L = state->lua;
    if (audio == Audio::yes) LKAudioContextMakeCurrent(state->audioContext);
    lua_getglobal(L, name);
    int arguments = pushArguments(L);
    if (lua_pcall(L, arguments, results, 0) != 0) {
        LK_Report_Error(state);
        return false;
    }
    return true;
}

void callNumbers(LK_State* state, const char* name, std::initializer_list<lua_Number> numbers) {
    callGlobal(state, name, Audio::no, 0, [&](lua_State* L) {
        for (lua_Number n : numbers) lua_pushnumber(L, n);
        return static_cast<int>(numbers.size());
    });
}

void callTouch(LK_State* state, const char* name, float x, float y, std::initializer_list<int64_t> ids) {
    callGlobal(state, name, Audio::no, 0, [&](lua_State* L) {
        lua_pushnumber(L, x);
        lua_pushnumber(L, y);
        for (int64_t id : ids) lua_pushinteger(L, static_cast<lua_Integer>(id));
        return 2 + static_cast<int>(ids.size());
    });
}

void callString(LK_State* state, const char* name, const char* text) {
    callGlobal(state, name, Audio::no, 0, [&](lua_State* L) {
        lua_pushstring(L, text);
        return 1;
    });
}

void callPlayControl(LK_State* state, const char* name) {
    callGlobal(state, name, Audio::yes, 0, [](lua_State*) { return 0; });
}

// Reads the integer at the end of a field chain starting at the global game,
// leaving the stack as it was; a missing link reads as 0.
int readGameInteger(LK_State* state, std::initializer_list<const char*> chain) {
    lua_State* L = state->lua;
    int top = lua_gettop(L);
    lua_getglobal(L, LKScript::game);
    int value = 0;
    bool found = true;
    for (const char* field : chain) {
        if (lua_isnil(L, -1) || !LKGetFieldProtected(L, -1, field)) {
            found = false;
            break;
        }
    }
    if (found) value = static_cast<int>(lua_tointeger(L, -1));
    lua_settop(L, top);
    return value;
}

} // namespace

void LK_Accelerated(LK_State* state, float x, float y, float z) {
    callNumbers(state, LKScript::accelerated, {x, y, z});
}
void LK_MouseDown(LK_State* state, float x, float y) { callNumbers(state, LKScript::mouseDown, {x, y}); }
void LK_MouseUp(LK_State* state, float x, float y) { callNumbers(state, LKScript::mouseUp, {x, y}); }
void LK_MouseMoved(LK_State* state, float x, float y) { callNumbers(state, LKScript::mouseMoved, {x, y}); }

void LK_TouchDown(LK_State* state, float x, float y, int64_t n1, int64_t n2) {
    callTouch(state, LKScript::touchDown, x, y, {n1, n2});
}
void LK_TouchUp(LK_State* state, float x, float y, int64_t n1, int64_t n2) {
    callTouch(state, LKScript::touchUp, x, y, {n1, n2});
}
void LK_TouchMoved(LK_State* state, float x, float y, int64_t n1) {
    callTouch(state, LKScript::touchMoved, x, y, {n1});
}

void LK_KeyDown(LK_State* state, const char* key) { callString(state, LKScript::keyDown, key); }
void LK_KeyUp(LK_State* state, const char* key) { callString(state, LKScript::keyUp, key); }

void LK_Update(LK_State* state, float seconds) {
    callGlobal(state, LKScript::update, Audio::yes, 0, [&](lua_State* L) {
        lua_pushnumber(L, seconds);
        return 1;
    });
}

void LK_Reset(LK_State* state) { callPlayControl(state, LKScript::reset); }
void LK_Stop(LK_State* state) { callPlayControl(state, LKScript::stop); }
void LK_Pause(LK_State* state) { callPlayControl(state, LKScript::pause); }
void LK_Play(LK_State* state) { callPlayControl(state, LKScript::play); }

void LK_SetShouldChangeToScene(LK_State* state, const char* sceneName) {
    lua_State* L = state->lua;
    lua_getglobal(L, LKScript::game);
    if (!LKGetFieldProtected(L, -1, LKScript::setNeedsToChangeScene)) {
        LK_Report_Error(state);
        return;
    }
    lua_pushvalue(L, -2);
    lua_pushstring(L, sceneName);
    lua_pushboolean(L, 0);
    if (lua_pcall(L, 3, 0, 0) != 0) {
        LK_Report_Error(state);
        return;
    }
    lua_pop(L, 1);
}

void LK_SetDeviceOrientation(LK_State* state, uint32_t orientation, int flag) {
    callGlobal(state, LKScript::deviceOrientationChanged, Audio::no, 0, [&](lua_State* L) {
        lua_pushinteger(L, static_cast<lua_Integer>(orientation));
        lua_pushboolean(L, flag);
        return 2;
    });
}

int LK_GetInterfaceOrientation(LK_State* state) {
    if (!callGlobal(state, LKScript::getInterfaceOrientation, Audio::no, 1, [](lua_State*) { return 0; })) {
        return 0;
    }
    int orientation = static_cast<int>(lua_tointeger(state->lua, -1));
    lua_pop(state->lua, 1);
    return orientation;
}

void LK_GetIntendedDisplaySize(LK_State* state, int* width, int* height) {
    using namespace LKScript;
    *width = readGameInteger(state, {attributes, displaySize, LKScript::width, value});
    *height = readGameInteger(state, {attributes, displaySize, LKScript::height, value});
}

int LK_GetResolutionIndependence(LK_State* state) {
    return readGameInteger(state, {LKScript::resolutionIndependence});
}

int LK_GetTargetDisplayResolution(LK_State* state) { return readGameInteger(state, {LKScript::resolution}); }
