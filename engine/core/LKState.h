#pragma once
// The engine state: one record per running game, owning its Lua state, pool
// allocator, saved-values store, audio context and host callbacks.
#include <cstdint>

#include "engine/core/lua.hpp"

struct LKPoolAllocator;
struct LKDatabase;
struct LKAudioContext;

struct LKCallbackInfo {
    void (*loadingWillStart)(void* gameContext);
    void (*loadingWillEnd)(void* gameContext);
    void (*gameDidEnd)(void* gameContext);
    void* gameContext;
    // Returns the number of results it left on the given Lua stack.
    int (*callExternalFunction)(void* externalFunctionContext, lua_State* L);
    void* externalFunctionContext;
};

struct LK_State {
    lua_State* lua;
    LKPoolAllocator* poolAllocator;
    LKDatabase* database;
    LKAudioContext* audioContext;
    LKCallbackInfo callbackInfo;
};

// flag 1 puts the Lua heap into the pool allocator; any other value uses the system allocator.
LK_State* LK_NewState(int flag);
void LK_LoadLibs(lua_State* L);
void LK_Init(LK_State* state, const char* enginePath, const char* savePath);
int LK_LoadGame(LK_State* state, const char* projectPath);
void LK_Report_Error(LK_State* state);
uint64_t LK_TotalBytesUsed(LK_State* state);
void LK_DestroyState(LK_State* state);

// Prints "Lua Error: %s" for the value on top of L's stack (when it is text) and
// empties the stack. Shared by every engine call site that reports a Lua failure.
void LK_ReportLuaError(lua_State* L);
// Number of "Lua Error:" lines printed by this process so far, by the engine and the bridge.
uint64_t LK_ReportedErrorCount();
void LK_NoteReportedError();
// Called after each such line is printed, on the reporting thread (none: nothing).
void LK_SetErrorReportedHook(void (*hook)());
