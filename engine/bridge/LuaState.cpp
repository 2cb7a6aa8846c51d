#include "engine/bridge/LuaState.h"

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "engine/bridge/LKTraceback.h"
#include "engine/bridge/LuaObject.h"
#include "engine/bridge/luaObjc.h"
#include "engine/core/LKEngineScript.h"
#include "engine/core/LKState.h"
#include "platform/runtime/Dictionary.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/runtime/String.h"
#include "platform/threading/Log.h"

const char* const luaObjectCreatedNotification = "luaObjectCreatedNotification";
const char* const luaObjectSetValueNotification = "luaObjectSetValueNotification";
const char* const LuaValueDidChangeNotification = "LuaValueDidChange";

namespace {

const char* const resultGlobal = "__result";
// Slices of the background thread's run loop; cancelling ends the current one early.
constexpr double backgroundSliceSeconds = 2.0;

// Lua lets a script raise any value, so one that is not text is described by its type: error({})
// gives "(error object is a table value)". A number counts as text here, as lua_isstring accepts
// it.
std::string errorText(lua_State* L, int index) {
    if (lua_isstring(L, index)) return lua_tostring(L, index);
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

// Taken by the message handler when the script has no stackTrace of its own, and
// logged after the failed call's "Error:" line. The handler runs on the thread of
// the call it serves.
thread_local std::string pendingTraceback;

// The "Error:" line of a failed call whose error value is at index, then the
// traceback taken for it, if any.
void logFailedCall(lua_State* L, int index) {
    if (lua_isstring(L, index)) lk::logFormat("Error: %s", lua_tostring(L, index));
    if (!pendingTraceback.empty()) lk::logLine(pendingTraceback);
    pendingTraceback.clear();
}

// Logs the error value on top as a Lua error and pops it.
void reportLuaError(lua_State* L) {
    lk::logFormat("Lua Error: %s", errorText(L, -1).c_str());
    LK_NoteReportedError();
    lua_pop(L, 1);
}

// Run through lua_pcall by protectedGet, so an error from the look-up or an __index metamethod
// comes back as a status instead of reaching Lua's panic function.
int getTableValue(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

int setTableValue(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

// Replaces the key on top by t[key] for the value t at tableIndex (absolute). A
// failed look-up (t cannot be indexed, a metamethod fails) is reported and gives nil.
void protectedGet(lua_State* L, int tableIndex) {
    // The stack is now key, function; pushing the table makes it key, function, table, so -3 is
    // the key again. tableIndex must be absolute because these pushes would shift a relative one.
    lua_pushcfunction(L, getTableValue);
    lua_pushvalue(L, tableIndex);
    lua_pushvalue(L, -3);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        reportLuaError(L);
        lua_pushnil(L);
    }
    // Drops the original key from under the result, so on both paths exactly one value stands
    // where the key stood.
    lua_remove(L, -2);
}

// t[key] = value for the key and value on top (both popped).
void protectedSet(lua_State* L, int tableIndex) {
    lua_pushcfunction(L, setTableValue);
    lua_pushvalue(L, tableIndex);
    // The same index fetches two different values: with key, value, function, table on the stack
    // -4 is the key, and once that copy is pushed -4 is the value.
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    if (lua_pcall(L, 3, 0, 0) != 0) reportLuaError(L);
    lua_pop(L, 2);
}

// Arguments: object, name, arguments... Calls object.name(object, arguments...), so
// that looking the method up is part of the protected call.
int callMemberOfObject(lua_State* L) {
    // For object, name, a the count is 3. The name is replaced by the method found, then the
    // copies pushed on top are swapped into slots 1 and 2, giving method, object, a: a call with
    // top - 1 = 2 arguments.
    int top = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_gettable(L, 1);
    lua_replace(L, 2);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_replace(L, 1);
    lua_replace(L, 2);
    lua_call(L, top - 1, 1);
    return 1;
}

// A relative index goes stale with the next push, so it is fixed first: with 3 values on the
// stack, -1 becomes 3.
int absolute(lua_State* L, int index) { return index < 0 ? lua_gettop(L) + index + 1 : index; }

int argumentCount(const lk::Array* args) { return args ? static_cast<int>(args->count()) : 0; }

} // namespace

// ---- creation and teardown

LuaState::LuaState() { registerBridgeClasses(); }

LuaState::~LuaState() { LuaState::close(); }

lk::Ref<LuaState> LuaState::initWithState(lua_State* L) {
    auto state = lk::make<LuaState>();
    state->attach(L);
    return state;
}

lk::Ref<LuaState> LuaState::initWithNewState() { return initWithState(luaL_newstate()); }

// Built on the first call and kept in a static pointer for later ones. It comes from the plain
// constructor, so L_ is null and the methods that check it return early.
LuaState* LuaState::sharedState() {
    static LuaState* shared = lk::make<LuaState>().detach();
    return shared;
}

void LuaState::attach(lua_State* L) {
    L_ = L;
    lua_pushcfunction(L, luaopen_luaObjc);
    lua_pushstring(L, "luaObjc");
    // The loader returns its module table, but zero results are asked for, so the stack ends as it
    // was. The call is not protected.
    lua_call(L, 1, 0);
}

void LuaState::releaseGlobalObject() {
    lk::Ref<LuaObject> global;
    {
        std::lock_guard guard(globalObjectMutex_);
        global = std::move(globalObject_);
    }
    // Released outside the mutex: freeing its reference takes the state lock.
}

// The global object goes first, while the registry that holds its reference still exists. Clearing
// L_ afterwards makes a second close skip lua_close, which matters because the destructor closes
// too.
void LuaState::close() {
    releaseGlobalObject();
    if (L_) lua_close(L_);
    L_ = nullptr;
}

LuaObject* LuaState::globalObject() {
    // The mutex covers both the test and the creation, so two threads asking at once get the same
    // object. After close the result is none, since nothing is created without L_.
    std::lock_guard guard(globalObjectMutex_);
    if (!globalObject_ && L_) globalObject_ = LuaObject::initWithLuaState(this);
    return globalObject_;
}

// ---- threading

void LuaState::becomeMultiThreaded() {
    // A running background thread is cancelled and waited for before lock_ is replaced, because
    // its run loop and the work it performs use the old lock.
    if (thread_ && !thread_->isFinished()) {
        thread_->cancel();
        thread_->waitUntilFinished();
    }
    // Condition 0 means the new thread has not started yet. lockState waits for condition 1, so
    // callers block until runLoop has made the change.
    lock_ = std::make_unique<lk::ConditionLock>(0);
    thread_ =
        lk::make<lk::Thread>(lk::Ref<lk::Object>(this), [this](lk::Thread* thread) { runLoop(thread); });
    thread_->start();
}

void LuaState::becomeSingleThreaded() {
    // Only asks the thread to stop and does not wait for it. lock_ stays in place, so lockState
    // and unlockState go on locking afterwards.
    if (thread_) thread_->cancel();
}

void LuaState::runLoop(lk::Thread* thread) {
    // One-time handshake that moves the lock from condition 0 to 1 and so lets the first lockState
    // through.
    lock_->lockWhenCondition(0);
    lock_->unlockWithCondition(1);
    // The run loop waits out its slice whether or not it has sources, so it needs no port.
    while (!thread->isCancelled()) {
        // One pool for each slice, so that temporary objects are let go as the loop turns and not
        // only when the thread ends.
        lk::AutoreleasePool pool;
        thread->runLoop().runFor(backgroundSliceSeconds);
    }
}

void LuaState::lockState() {
    // Does nothing before becomeMultiThreaded. Afterwards it blocks until the lock is free, even
    // when the calling thread is the one that holds it.
    if (lock_) lock_->lockWhenCondition(1);
}

bool LuaState::tryLockState(int timeoutMs) {
    if (!lock_) return true;
    for (int waited = 0;; waited += 5) {
        if (lock_->tryLock()) return true;
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void LuaState::unlockState() {
    // The condition must go back to 1 each time, as that is the value the next lockState waits
    // for.
    if (lock_) lock_->unlockWithCondition(1);
}

// Queues the text on the background thread's run loop. A caller that waits must not hold the state
// lock, because doString takes it on the other thread and the wait would never end.
void LuaState::doStringOnBackgroundThread(const std::string& text, bool waitUntilDone) {
    if (!L_) return;
    lk::Ref<lk::Thread> thread = thread_;
    if (!thread || thread->isCancelled() || thread->isFinished()) {
        lk::logFormat("doStringOnBackgroundThread: no background Lua thread is running; not run: %s",
                      text.c_str());
        return;
    }
    // Waiting on this same thread would block the run loop that has to perform the work, so the
    // text is run directly.
    if (waitUntilDone && lk::Thread::current() == thread.get()) {
        doString(text);
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // The queued work owns a reference to the state, which therefore lives until the text has run
    // even if the caller lets go of it.
    lk::Ref<LuaState> self(this);
    // Work the thread drops unrun destroys the promise, which ends the wait below.
    thread->runLoop().perform([self, text, done = std::move(done)] {
        self->doString(text);
        done->set_value();
    });
    // wait is used and not get: get would throw if the promise was destroyed without a value.
    if (waitUntilDone) finished.wait();
}

// ---- running Lua text

void LuaState::doString(const std::string& text) {
    if (!L_) return;
    lockState();
    lua_pushcfunction(L_, luaErrorHandler);
    // The pcall below names its handler by absolute index 1, so the handler goes to the bottom,
    // under the chunk that the loader pushes.
    lua_insert(L_, 1);
    if (luaL_loadbuffer(L_, text.data(), text.size(), text.c_str()) != 0 || lua_pcall(L_, 0, 0, 1) != 0) {
        // popError also gives back the lock, so this path must not unlock again.
        popError();
        return;
    }
    lua_settop(L_, 0);
    unlockState();
}

void LuaState::doFile(const std::string& path) {
    if (!L_) return;
    lockState();
    lua_pushcfunction(L_, luaErrorHandler);
    lua_insert(L_, 1);
    if (luaL_loadfile(L_, path.c_str()) != 0 || lua_pcall(L_, 0, 0, 1) != 0) {
        popError();
        return;
    }
    // Takes away only the handler, whereas doString empties the whole stack.
    lua_remove(L_, 1);
    unlockState();
}

bool LuaState::syntaxCheck(const std::string& text) {
    if (!L_) return false;
    lockState();
    // Compiles without running. What is left on the stack is either the chunk or the error
    // message; both are dropped and the message is not logged.
    bool compiles = luaL_loadbuffer(L_, text.data(), text.size(), text.c_str()) == 0;
    lua_settop(L_, 0);
    unlockState();
    return compiles;
}

std::string LuaState::evaluateExpression(const std::string& text) {
    if (!L_) return "";
    // For the text 1 + 2 this runs "__result = tostring(1 + 2)", so the state must have a global
    // tostring. doString takes and returns the lock itself, hence the call comes before lockState.
    doString(std::string(resultGlobal) + " = tostring(" + text + ")");
    lockState();
    std::string result;
    lua_getglobal(L_, resultGlobal);
    if (lua_type(L_, -1) == LUA_TSTRING) {
        const char* value = lua_tostring(L_, -1);
        // The host string is to hold valid UTF-8; other bytes give an empty result.
        if (lk::isValidUTF8(value, std::strlen(value))) result = value;
    }
    lua_settop(L_, 0);
    unlockState();
    return result;
}

// ---- calls

lk::Ref<lk::Array> LuaState::callFunction(const std::string& name, const lk::Array* args) {
    if (!L_) return lk::make<lk::Array>();
    lockState();
    lua_pushcfunction(L_, luaErrorHandler);
    lua_insert(L_, 1);
    // A name with no global pushes nil. Calling that fails inside the protected call, so it ends
    // as a reported error and a result of none.
    lua_getglobal(L_, name.c_str());
    pushArguments(args);
    return finishLockedCall(argumentCount(args));
}

lk::Ref<lk::Array> LuaState::callMethodOfObject(const std::string& name, const std::string& globalName,
                                                const lk::Array* args) {
    if (!L_) return lk::make<lk::Array>();
    lockState();
    lua_pushcfunction(L_, luaErrorHandler);
    lua_insert(L_, 1);
    lua_pushcfunction(L_, callMemberOfObject);
    lua_getglobal(L_, globalName.c_str());
    lua_pushstring(L_, name.c_str());
    pushArguments(args);
    // The helper receives the object and the name ahead of the caller's arguments, so three
    // arguments make a call with five.
    return finishLockedCall(argumentCount(args) + 2);
}

lk::Ref<lk::Array> LuaState::finishLockedCall(int arguments) {
    if (lua_pcall(L_, arguments, 1, 1) != 0) {
        popError();
        return nullptr;
    }
    // The result is converted before the stack is emptied and the lock released, since both would
    // expose the value to being lost or overwritten.
    lk::Ref<lk::Array> result = popStack(1);
    lua_settop(L_, 0);
    unlockState();
    return result;
}

namespace {
// A failed call (none) and a call whose result did not convert (an empty array) both come out as
// none. A Lua nil does not: it arrives as the Null object.
lk::Ref<lk::Object> firstOf(const lk::Ref<lk::Array>& results) {
    return results && results->count() ? results->objectAtIndex(0) : nullptr;
}
} // namespace

lk::Ref<lk::Object> LuaState::callSimpleFunction(const std::string& name, const lk::Array* args) {
    return firstOf(callFunction(name, args));
}

lk::Ref<lk::Object> LuaState::callSimpleMethodOfObject(const std::string& name, const std::string& globalName,
                                                       const lk::Array* args) {
    return firstOf(callMethodOfObject(name, globalName, args));
}

bool LuaState::protectedCall(int arguments, int results, int handlerIndex, int base) {
    if (lua_pcall(L_, arguments, results, handlerIndex) == 0) return true;
    logFailedCall(L_, -1);
    lua_settop(L_, base);
    return false;
}

// Expects the table on top of the stack and consumes it. The function gets only args; the table is
// not added as self, so a method that needs it must find it there.
lk::Ref<lk::Array> LuaState::callMethodWithArgs(const std::string& name, const lk::Array* args) {
    if (!L_ || lua_gettop(L_) < 1) return nullptr;
    int tableIndex = lua_gettop(L_);
    int base = tableIndex - 1;
    lua_pushcfunction(L_, luaErrorHandler);
    // The handler slides in under the table. With the table at 3, base is 2, the handler takes 3
    // and the table moves to 4.
    lua_insert(L_, tableIndex);
    ++tableIndex;
    lua_pushstring(L_, name.c_str());
    protectedGet(L_, tableIndex);
    pushArguments(args);
    if (!protectedCall(argumentCount(args), 1, tableIndex - 1, base)) return nullptr;
    lk::Ref<lk::Array> result = popStack(1);
    // Only what this call used goes: a caller's values below the table stay.
    lua_settop(L_, base);
    return result;
}

int LuaState::doFunctionCall(int count) {
    lua_pushcfunction(L_, luaErrorHandler);
    lua_insert(L_, 1);
    int status = lua_pcall(L_, count, 1, 1);
    if (status != 0) {
        logFailedCall(L_, -1);
        lua_pop(L_, 1);
        lua_pushnil(L_);
    }
    lua_remove(L_, 1);
    return status;
}

int LuaState::luaErrorHandler(lua_State* L) {
    lk::logFormat("Lua Error: %s", errorText(L, 1).c_str());
    LK_NoteReportedError();
    lua_getglobal(L, LKScript::stackTrace);
    if (lua_isfunction(L, -1)) {
        lua_call(L, 0, 1);
    } else {
        lua_pop(L, 1);
        // Level 0 is this handler.
        pendingTraceback = LKTraceback(L, 1);
    }
    return 1;
}

void LuaState::popError() {
    logFailedCall(L_, -1);
    lua_settop(L_, 0);
    unlockState();
}

// ---- stack primitives

namespace {
void requireState(lua_State* L) {
    if (!L) lk::programmingError("Lua State is nil");
}
void requireMemberName(const std::string& name) {
    if (name.empty()) lk::programmingError("name is an empty string");
    if (!lk::isValidUTF8(name.data(), name.size())) lk::programmingError("member name string is NULL");
}
} // namespace

void LuaState::getGlobal(const std::string& name) {
    requireState(L_);
    requireMemberName(name);
    lua_getglobal(L_, name.c_str());
}

// Expects the table on top and leaves it there with the member above it; a failed look-up leaves
// nil in that place.
void LuaState::getMember(const std::string& name) {
    requireState(L_);
    requireMemberName(name);
    lua_pushlstring(L_, name.data(), name.size());
    protectedGet(L_, lua_gettop(L_) - 1);
}

void LuaState::getMemberAtIndex(int index) {
    lua_pushnumber(L_, static_cast<lua_Number>(index));
    protectedGet(L_, lua_gettop(L_) - 1);
}

// Expects the table on top and leaves only it there. A value of none is pushed as nil, which
// removes the key.
void LuaState::setMemberValue(lk::Object* value, lk::Object* key) {
    int table = lua_gettop(L_);
    pushArgument(key);
    if (lua_isnil(L_, -1)) {
        lua_pop(L_, 1); // no table takes a nil key
        return;
    }
    pushArgument(value);
    protectedSet(L_, table);
}

// The index goes to Lua unchanged, so the first element of an ordinary Lua array is 1.
void LuaState::setMemberAtIndex(lk::Object* value, int index) {
    int table = lua_gettop(L_);
    lua_pushnumber(L_, static_cast<lua_Number>(index));
    pushArgument(value);
    protectedSet(L_, table);
}

int LuaState::getTop() {
    requireState(L_);
    return lua_gettop(L_);
}

void LuaState::setTop(int top) {
    requireState(L_);
    lua_settop(L_, top);
}

int LuaState::luaType() { return lua_type(L_, -1); }

bool LuaState::equal() { return lua_equal(L_, -1, -2) != 0; }

// Each branch pushes exactly one value, which the argument counts given to lua_pcall rely on. A
// LuaObject becomes its own table again and not a proxy, so identity survives the round trip.
// Attributed text loses its attributes, and a Number goes over as a Lua number even when it was
// made from a boolean.
void LuaState::pushArgument(lk::Object* value) {
    if (!value) {
        lua_pushnil(L_);
    } else if (auto* object = dynamic_cast<LuaObject*>(value)) {
        dereference(object->ref());
    } else if (auto* text = dynamic_cast<lk::AttributedString*>(value)) {
        const std::string& plain = text->string()->utf8();
        lua_pushlstring(L_, plain.data(), plain.size());
    } else if (auto* number = dynamic_cast<lk::Number*>(value)) {
        lua_pushnumber(L_, number->floatValue());
    } else if (auto* string = dynamic_cast<lk::String*>(value)) {
        lua_pushlstring(L_, string->utf8().data(), string->utf8().size());
    } else if (lk::isNull(value)) {
        lua_pushnil(L_);
    } else {
        luaObjc_pushid(L_, value);
    }
}

void LuaState::pushArguments(const lk::Array* values) {
    if (!values) return;
    std::size_t n = values->count();
    for (std::size_t i = 0; i < n; ++i) pushArgument(values->objectAtIndex(i));
}

// Leaves the stack as it was. Nil becomes the Null object, while functions, userdata and threads
// give none. Numbers pass through float, so 16777217 arrives as 16777216.
lk::Ref<lk::Object> LuaState::getStackItem(int index) {
    index = absolute(L_, index);
    switch (lua_type(L_, index)) {
    case LUA_TNUMBER:
        return lk::Number::withFloat(static_cast<float>(lua_tonumber(L_, index)));
    case LUA_TBOOLEAN:
        return lk::Number::withBool(lua_toboolean(L_, index) != 0);
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L_, index, &length);
        return lk::String::withUTF8(text, length);
    }
    case LUA_TTABLE: {
        // A proxy for a host object gives back that object; another table is held by a new
        // registry reference, which the LuaObject takes over.
        if (lk::Object* object = luaObjc_getid(L_, index)) return object;
        lua_pushvalue(L_, index);
        int reference = makeReference();
        // Made while this thread keeps the lock: letting it go here would let the other
        // thread empty the stack under the values still being converted.
        return LuaObject::initHoldingLock(this, reference);
    }
    case LUA_TNIL:
        return lk::Null::null();
    default:
        return nullptr;
    }
}

// With 5 values and a count of 2 it reads indices 4 and 5, keeping their order. Values that
// convert to none are left out, so the array can be shorter than count.
lk::Ref<lk::Array> LuaState::popStack(int count) {
    std::vector<lk::Ref<lk::Object>> results;
    int top = lua_gettop(L_);
    for (int index = top - count + 1; index <= top; ++index) {
        if (lk::Ref<lk::Object> value = getStackItem(index)) results.push_back(std::move(value));
    }
    lua_pop(L_, count);
    return lk::make<lk::Array>(std::move(results));
}

bool LuaState::hasMethod(const std::string& name) {
    if (!L_) return false;
    if (!lua_istable(L_, -1)) {
        lk::logLine("Warning: hasMethod called, but stack top object is not a table");
        return false;
    }
    lua_pushlstring(L_, name.data(), name.size());
    // Goes through the ordinary look-up, so a method inherited by way of __index counts too.
    protectedGet(L_, lua_gettop(L_) - 1);
    bool isFunction = lua_isfunction(L_, -1);
    lua_pop(L_, 1);
    return isFunction;
}

void LuaState::logStack() {
    lk::logLine("Lua Stack:");
    int top = lua_gettop(L_);
    for (int i = 1; i <= top; ++i) {
        switch (lua_type(L_, i)) {
        case LUA_TNIL:
            lk::logFormat("%d\tnil", i);
            break;
        case LUA_TBOOLEAN:
            lk::logFormat("%d\tboolean\t%d", i, lua_toboolean(L_, i));
            break;
        case LUA_TNUMBER:
            // Numbers are read with lua_tonumber because lua_tostring would turn the stack slot
            // itself into a string.
            lk::logFormat("%d\tnumber\t%f", i, static_cast<double>(lua_tonumber(L_, i)));
            break;
        case LUA_TSTRING:
            lk::logFormat("%d\tstring\t%s", i, lua_tostring(L_, i));
            break;
        case LUA_TTABLE:
            lk::logFormat("%d\ttable", i);
            break;
        case LUA_TFUNCTION:
            lk::logFormat("%d\tfunction", i);
            break;
        case LUA_TUSERDATA:
            lk::logFormat("%d\tuserdata", i);
            break;
        default:
            break;
        }
    }
}

// ---- references and memory

int LuaState::makeReference() { return luaL_ref(L_, LUA_REGISTRYINDEX); }

void LuaState::dereference(int reference) {
    if (L_) lua_rawgeti(L_, LUA_REGISTRYINDEX, reference);
}

void LuaState::freeReference(int reference) {
    // Lua may hand the same number out again afterwards, so a freed reference must not be used.
    if (L_) luaL_unref(L_, LUA_REGISTRYINDEX, reference);
}

// In kilobytes, the unit of LUA_GCCOUNT.
int LuaState::totalMemoryAllocated() { return L_ ? lua_gc(L_, LUA_GCCOUNT, 0) : 0; }

void LuaState::collectGarbage() {
    if (L_) lua_gc(L_, LUA_GCCOLLECT, 0);
}

// ---- objects

lk::Ref<LuaObject> LuaState::instanceOfClass(const std::string& className) {
    if (!L_) return nullptr;
    lockState();
    lua_getglobal(L_, className.c_str());
    bool isTable = lua_istable(L_, -1);
    lua_settop(L_, 0);
    // The lock is returned before the work through LuaObject below, which must be free to take it.
    unlockState();
    lk::Ref<LuaObject> instance;
    if (!isTable) {
        lk::logFormat("No lua class %s found", className.c_str());
    } else if (LuaObject* global = globalObject()) {
        lk::Ref<lk::Object> cls = global->valueForKey(className);
        if (auto* luaClass = dynamic_cast<LuaObject*>(cls.get())) {
            // A constructor result that is not a plain Lua table fails the cast and gives none.
            instance = lk::Ref<LuaObject>(
                dynamic_cast<LuaObject*>(luaClass->invokeMethod(LKScript::newMethod).get()));
        }
    }
    // Posted on the paths without an instance as well, so observers cannot take it as proof that
    // an object was made.
    lk::NotificationCenter::defaultCenter().postNotification(luaObjectCreatedNotification, this);
    return instance;
}

lk::Ref<LuaObject> LuaState::instanceOfPrototype(LuaObject* prototype) {
    lk::Ref<LuaObject> instance;
    if (prototype) {
        instance =
            lk::Ref<LuaObject>(dynamic_cast<LuaObject*>(prototype->invokeMethod(LKScript::newMethod).get()));
    }
    lk::NotificationCenter::defaultCenter().postNotification(luaObjectCreatedNotification, this);
    return instance;
}
