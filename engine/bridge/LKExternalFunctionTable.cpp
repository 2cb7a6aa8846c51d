/*
 * Lets a Lua script call methods of host objects under registered names. callExternalFunction
 * finds the table of the calling state; performCall then looks up the name on the Lua stack,
 * builds an invocation from the target's method signature, converts the Lua arguments and pushes
 * the result back. One mutex guards the process-wide map of tables and each table has its own for
 * its names. Neither is held while the target runs, so a target may register names itself.
 */
#include "engine/bridge/LKExternalFunctionTable.h"

#include <unordered_map>

#include "engine/bridge/LKHostCall.h"
#include "engine/bridge/TypeCodes.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/String.h"
#include "platform/threading/Log.h"

extern "C" {
#include <lstate.h>
}

namespace {

struct TablesByState {
    std::mutex mutex;
    std::unordered_map<const void*, lk::Ref<LKExternalFunctionTable>> tables;
};

// Coroutines of one state share its table: they are keyed by the state's main thread.
const void* stateKey(lua_State* L) { return L ? G(L)->mainthread : nullptr; }

TablesByState& tablesByState() {
    static TablesByState* tables = new TablesByState; // used until the process ends
    return *tables;
}

// Goes by the value's actual Lua type, so the string "12" arrives as a String and not as a Number.
// Numbers pass through float: 16777217 arrives as 16777216. A missing argument, like a nil or a
// table, gives null.
lk::Ref<lk::Object> objectArgument(lua_State* L, int position) {
    switch (lua_type(L, position)) {
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, position, &length);
        return lk::String::withUTF8(text, length);
    }
    case LUA_TNUMBER:
        return lk::Number::withFloat(static_cast<float>(lua_tonumber(L, position)));
    default:
        return nullptr;
    }
}

void setArgument(lua_State* L, int position, lk::Invocation& invocation, std::size_t index) {
    if (invocation.methodSignature().argumentTypeAtIndex(index)[0] == '@') {
        invocation.setObjectArgument(objectArgument(L, position), index);
    } else {
        LKSetNumericArgument(L, position, invocation, index); // other types stay zero
    }
}

// An object result becomes one Lua value: a Number or String is unwrapped, and null or another
// class turns into nil, so the script still receives a result.
int pushResult(lua_State* L, const lk::Invocation& invocation) {
    if (invocation.methodSignature().methodReturnType()[0] != '@') return LKPushNumericResult(L, invocation);
    lk::Object* object = invocation.objectReturnValue();
    if (auto* number = dynamic_cast<lk::Number*>(object)) {
        lua_pushnumber(L, number->floatValue());
    } else if (auto* string = dynamic_cast<lk::String*>(object)) {
        lua_pushlstring(L, string->utf8().data(), string->utf8().size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

} // namespace

lk::Ref<lk::Object> LKExternalFunctionAction::target() const {
    // The returned reference keeps the target alive after the lock is gone, even if setTarget
    // replaces it meanwhile.
    std::lock_guard guard(targetMutex_);
    return target_;
}

void LKExternalFunctionAction::setTarget(lk::Ref<lk::Object> target) {
    std::lock_guard guard(targetMutex_);
    target_ = std::move(target);
}

// The map owns the table, so the plain pointer is good until destroyExternalFunctionTableForState
// runs for the same state.
LKExternalFunctionTable* LKExternalFunctionTable::externalFunctionTableForState(lua_State* L) {
    TablesByState& all = tablesByState();
    std::lock_guard guard(all.mutex);
    lk::Ref<LKExternalFunctionTable>& table = all.tables[stateKey(L)];
    if (!table) table = lk::make<LKExternalFunctionTable>();
    return table;
}

void LKExternalFunctionTable::destroyExternalFunctionTableForState(lua_State* L) {
    // Declared before the guard so that it is destroyed after it: the table and the targets it
    // holds are released with the mutex already unlocked.
    lk::Ref<LKExternalFunctionTable> removed;
    TablesByState& all = tablesByState();
    std::lock_guard guard(all.mutex);
    auto found = all.tables.find(stateKey(L));
    if (found == all.tables.end()) return;
    removed = std::move(found->second);
    all.tables.erase(found);
}

void LKExternalFunctionTable::registerTarget(lk::Object* target, void* context, const std::string& selector,
                                             const std::string& name) {
    auto action = lk::make<LKExternalFunctionAction>(lk::Ref<lk::Object>(target),
                                                     lk::Selector::named(selector), context);
    std::lock_guard guard(mutex_);
    functions_[name] = action;
}

void LKExternalFunctionTable::registerTarget(
    lk::Object* target, void* context, std::initializer_list<std::pair<const char*, const char*>> actions) {
    for (const auto& [name, selector] : actions) {
        if (!name) break;
        registerTarget(target, context, selector ? selector : "", name);
    }
}

lk::Ref<LKExternalFunctionAction> LKExternalFunctionTable::actionNamed(const std::string& name) {
    std::lock_guard guard(mutex_);
    auto found = functions_.find(name);
    return found == functions_.end() ? nullptr : found->second;
}

int LKExternalFunctionTable::performCall(lua_State* L) {
    if (!lua_isstring(L, 1)) return 0;
    lk::Ref<LKExternalFunctionAction> action = actionNamed(lua_tostring(L, 1));
    if (!action) return 0;
    lk::Ref<lk::Object> target = action->target();
    auto signature = target ? target->methodSignatureForSelector(action->selector()) : nullptr;
    // Arguments 0 and 1 are the target and the selector and 2 is the context, so a callable method
    // has at least three.
    if (!signature || signature->numberOfArguments() < 3) {
        lk::logFormat("callExternalFunction: %s does not respond to %s", lk::textOf(target).c_str(),
                      action->selector().name().c_str());
        return 0;
    }
    lk::Invocation invocation(signature);
    void* context = action->context();
    invocation.setArgument(&context, 2);
    // With a signature of 5 arguments this is 2: Lua positions 2 and 3 fill indices 3 and 4.
    // Further Lua arguments are ignored.
    std::size_t explicitArguments = signature->numberOfArguments() - 3;
    for (std::size_t i = 0; i < explicitArguments; ++i) {
        setArgument(L, static_cast<int>(2 + i), invocation, 3 + i);
    }
    invocation.setSelector(action->selector());
    invocation.invokeWithTarget(target);
    return pushResult(L, invocation);
}

int callExternalFunction(void*, lua_State* L) {
    int results = 0;
    // The references performCall holds are gone once this returns, so lua_error can jump out of a
    // frame that has just an int in it.
    if (!LKRunHostCall(
            L, [&] { results = LKExternalFunctionTable::externalFunctionTableForState(L)->performCall(L); }))
        return lua_error(L);
    return results;
}
