#pragma once
// The host's handle on one Lua state: runs Lua text and files, calls global
// functions and methods with host values, holds Lua values by registry
// reference, and serialises every Lua call with a non-re-entrant state lock once
// a background Lua thread exists.
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/lua.hpp"
#include "platform/runtime/Array.h"
#include "platform/threading/ConditionLock.h"
#include "platform/threading/Thread.h"

class LuaObject;

extern const char* const luaObjectCreatedNotification;
extern const char* const luaObjectSetValueNotification;
extern const char* const LuaValueDidChangeNotification;

class LuaState : public lk::Object {
public:
    // The plain initialiser: no Lua state, so every operation acts as on a closed state.
    LuaState();
    ~LuaState() override;

    // Wraps L (owned from now on) and opens luaObjc in it.
    static lk::Ref<LuaState> initWithState(lua_State* L);
    // A new bare Lua state: no standard library.
    static lk::Ref<LuaState> initWithNewState();
    static LuaState* sharedState();

    virtual void close();
    lua_State* state() const { return L_; }
    lk::Thread* thread() const { return thread_; }
    LuaObject* globalObject();

    // Threading.
    void becomeMultiThreaded();
    void becomeSingleThreaded();
    void lockState();
    void unlockState();
    // The lock, if it comes free within timeoutMs; false when it stays taken.
    bool tryLockState(int timeoutMs);
    bool isLockedByCurrentThread() const { return lock_ && lock_->isHeldByCurrentThread(); }
    void doStringOnBackgroundThread(const std::string& text, bool waitUntilDone);

    // Running Lua text; each takes the lock.
    void doString(const std::string& text);
    void doFile(const std::string& path);
    bool syntaxCheck(const std::string& text);
    std::string evaluateExpression(const std::string& text);

    // Calls: the converted result (empty when it converts to none), none after a Lua
    // error, empty without a Lua state. These take the lock.
    lk::Ref<lk::Array> callFunction(const std::string& name, const lk::Array* args);
    lk::Ref<lk::Array> callMethodOfObject(const std::string& name, const std::string& globalName,
                                          const lk::Array* args);
    lk::Ref<lk::Object> callSimpleFunction(const std::string& name, const lk::Array* args);
    lk::Ref<lk::Object> callSimpleMethodOfObject(const std::string& name, const std::string& globalName,
                                                 const lk::Array* args);
    // These take no lock: the caller holds it.
    lk::Ref<lk::Array> callMethodWithArgs(const std::string& name, const lk::Array* args);
    int doFunctionCall(int argumentCount);

    // Stack primitives; no lock.
    void getGlobal(const std::string& name);
    void getMember(const std::string& name);
    void getMemberAtIndex(int index);
    void setMemberValue(lk::Object* value, lk::Object* key);
    void setMemberAtIndex(lk::Object* value, int index);
    int getTop();
    void setTop(int top);
    int luaType();
    bool equal();
    void pushArgument(lk::Object* value);
    void pushArguments(const lk::Array* values);
    lk::Ref<lk::Object> getStackItem(int index);
    lk::Ref<lk::Array> popStack(int count);
    bool hasMethod(const std::string& name);
    void logStack();
    void popError();

    // References and memory.
    int makeReference();
    void dereference(int reference);
    void freeReference(int reference);
    int totalMemoryAllocated();
    void collectGarbage();

    lk::Ref<LuaObject> instanceOfClass(const std::string& className);
    lk::Ref<LuaObject> instanceOfPrototype(LuaObject* prototype);

    // The message handler of every protected call.
    static int luaErrorHandler(lua_State* L);

protected:
    // Takes over L and opens luaObjc in it.
    void attach(lua_State* L);
    void releaseGlobalObject();

    lua_State* L_ = nullptr;

private:
    void runLoop(lk::Thread* thread);
    // Runs the function pushed above the handler at index 1, converts its result, empties, unlocks.
    lk::Ref<lk::Array> finishLockedCall(int arguments);
    // Calls what lies above the handler at handlerIndex; logs a failure and cuts the stack back to base.
    bool protectedCall(int arguments, int results, int handlerIndex, int base);

    std::unique_ptr<lk::ConditionLock> lock_;
    lk::Ref<lk::Thread> thread_;
    std::mutex globalObjectMutex_;
    lk::Ref<LuaObject> globalObject_;
};
