#include "engine/core/LKState.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/audio/LKAudioContext.h"
#include "engine/core/LKChunkHeader.h"
#include "engine/core/LKChunkLoad.h"
#include "engine/core/LKEngineScript.h"
#include "engine/core/LKLuaCall.h"
#include "engine/core/LKModules.h"
#include "engine/core/LKPoolAllocator.h"
#include "engine/services/LKDatabase.h"
#include "engine/services/LKOsClock.h"

namespace {

std::atomic<uint64_t> reportedErrors{0};
std::atomic<void (*)()> errorReportedHook{nullptr};

LK_State* stateFromUpvalue(lua_State* L) {
    return *static_cast<LK_State**>(lua_touserdata(L, lua_upvalueindex(1)));
}

using GameCallback = void (*LKCallbackInfo::*)(void*);

// callbacks.loadingWillStart, loadingWillEnd and gameDidEnd: the host function
// with the game context, or nothing when the host set none.
template <GameCallback callback> int callGameCallback(lua_State* L) {
    LKCallbackInfo& info = stateFromUpvalue(L)->callbackInfo;
    if (info.*callback) (info.*callback)(info.gameContext);
    return 0;
}

// The callback works on the calling thread's own stack, so a call from inside a
// coroutine reads its arguments from, and leaves its results on, that coroutine.
int callbacks_callExternalFunction(lua_State* L) {
    LKCallbackInfo& info = stateFromUpvalue(L)->callbackInfo;
    if (!info.callExternalFunction) return 0;
    return info.callExternalFunction(info.externalFunctionContext, L);
}

const luaL_Reg callbackFunctions[] = {
    {"loadingWillStart", callGameCallback<&LKCallbackInfo::loadingWillStart>},
    {"loadingWillEnd", callGameCallback<&LKCallbackInfo::loadingWillEnd>},
    {"gameDidEnd", callGameCallback<&LKCallbackInfo::gameDidEnd>},
    {"callExternalFunction", callbacks_callExternalFunction},
    {nullptr, nullptr},
};

struct LibraryOpener {
    const char* name;
    lua_CFunction open;
};

const LibraryOpener libraryList[] = {
    {"", luaopen_base},
    {LUA_LOADLIBNAME, luaopen_package},
    {LUA_OSLIBNAME, luaopen_os},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_IOLIBNAME, luaopen_io},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_MATHLIBNAME, luaopen_math},
    {"scenegraph", luaopen_scenegraph},
    {"physics", luaopen_physics},
    {"xml", luaopen_LuaXML_lib},
    {"platformWrappers", luaopen_platformWrappers},
};

} // namespace

uint64_t LK_ReportedErrorCount() { return reportedErrors.load(); }

void LK_SetErrorReportedHook(void (*hook)()) { errorReportedHook.store(hook); }

void LK_NoteReportedError() {
    reportedErrors.fetch_add(1);
    if (auto hook = errorReportedHook.load()) hook();
}

void LK_ReportLuaError(lua_State* L) {
    if (lua_isstring(L, -1)) {
        std::fprintf(stderr, "Lua Error: %s\n", lua_tostring(L, -1));
        LK_NoteReportedError();
    }
    lua_settop(L, 0);
}

LK_State* LK_NewState(int flag) {
    auto* state = static_cast<LK_State*>(std::calloc(1, sizeof(LK_State)));
    state->poolAllocator = LKPoolAllocatorNew();
    state->lua = flag == 1 ? lua_newstate(LK_PoolLuaAlloc, state->poolAllocator) : luaL_newstate();
    return state;
}

void LK_LoadLibs(lua_State* L) {
    for (const LibraryOpener& lib : libraryList) {
        lua_pushcfunction(L, lib.open);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
    LKInstallOsClock(L);
    luaopen_luaExtensions(L);
}

void LK_Init(LK_State* state, const char* enginePath, const char* savePath) {
    lua_State* L = state->lua;
    LK_LoadLibs(L);

    auto* box = static_cast<LK_State**>(lua_newuserdata(L, sizeof(LK_State*)));
    *box = state;
    luaL_openlib(L, "callbacks", callbackFunctions, 1);

    if (savePath != nullptr) {
        state->database = LKDatabaseOpen(savePath);
        LKDatabaseLoadLib(state->database, L);
    }
    state->audioContext = LKAudioContextOpen();

    std::string headerProblem = enginePath ? LKChunkFileProblem(enginePath) : std::string();
    if (!headerProblem.empty()) {
        lua_pushfstring(L, "%s: %s", enginePath, headerProblem.c_str());
        LK_Report_Error(state);
        return;
    }
    if (LKLoadChunkFile(L, enginePath) != 0) {
        LK_Report_Error(state);
        return;
    }
    if (lua_pcall(L, 0, 0, 0) != 0) LK_Report_Error(state);
}

int LK_LoadGame(LK_State* state, const char* projectPath) {
    lua_State* L = state->lua;
    lua_getglobal(L, LKScript::Project);
    if (!LKGetFieldProtected(L, -1, LKScript::newMethod)) {
        LK_Report_Error(state);
        return 0;
    }
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        LK_Report_Error(state);
        return 0;
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, LKScript::project);
    if (!LKGetFieldProtected(L, -1, LKScript::load)) {
        LK_Report_Error(state);
        return 0;
    }
    lua_pushvalue(L, -2);
    lua_pushstring(L, projectPath);
    if (lua_pcall(L, 2, 0, 0) != 0) {
        LK_Report_Error(state);
        return 0;
    }
    lua_pop(L, 2);
    return 0;
}

void LK_Report_Error(LK_State* state) { LK_ReportLuaError(state->lua); }

uint64_t LK_TotalBytesUsed(LK_State* state) {
    uint64_t allocated = 0;
    LKPoolAllocatorGetSize(state->poolAllocator, nullptr, &allocated, nullptr);
    return allocated;
}

void LK_DestroyState(LK_State* state) {
    if (state->audioContext) LKAudioContextMakeCurrent(state->audioContext);
    if (state->database) LKDatabaseClose(state->database);
    lua_close(state->lua);
    if (state->audioContext) LKAudioContextClose(state->audioContext);
    LKPoolAllocatorDestroy(state->poolAllocator);
    std::free(state);
}
