#include "engine/bridge/LKExternalFunctionTable.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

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

int32_t truncatedInt(lua_Number value) {
    if (std::isnan(value)) return 0;
    double d = value;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

void setArgument(lua_State* L, int position, lk::Invocation& invocation, std::size_t index) {
    lua_Number number = lua_tonumber(L, position);
    switch (invocation.methodSignature().argumentTypeAtIndex(index)[0]) {
    case '@':
        invocation.setObjectArgument(objectArgument(L, position), index);
        break;
    case 'i': {
        int32_t value = truncatedInt(number);
        invocation.setArgument(&value, index);
        break;
    }
    case 'I': {
        auto value = static_cast<uint32_t>(static_cast<int64_t>(std::isnan(number) ? 0.0 : double(number)));
        invocation.setArgument(&value, index);
        break;
    }
    case 'd': {
        double value = number;
        invocation.setArgument(&value, index);
        break;
    }
    case 'f': {
        float value = number;
        invocation.setArgument(&value, index);
        break;
    }
    default:
        break;
    }
}

int pushResult(lua_State* L, const lk::Invocation& invocation) {
    unsigned char bytes[lk::Invocation::slotSize] = {};
    invocation.getReturnValue(bytes);
    auto as = [&bytes](auto value) {
        std::memcpy(&value, bytes, sizeof value);
        return value;
    };
    switch (invocation.methodSignature().methodReturnType()[0]) {
    case '@': {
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
    case 'i':
        lua_pushnumber(L, static_cast<lua_Number>(as(int32_t())));
        return 1;
    case 'I':
        lua_pushnumber(L, static_cast<lua_Number>(as(uint32_t())));
        return 1;
    case 'd':
        lua_pushnumber(L, static_cast<lua_Number>(as(double())));
        return 1;
    case 'f':
        lua_pushnumber(L, as(float()));
        return 1;
    default:
        return 0;
    }
}

} // namespace

lk::Ref<lk::Object> LKExternalFunctionAction::target() const {
    std::lock_guard guard(targetMutex_);
    return target_;
}

void LKExternalFunctionAction::setTarget(lk::Ref<lk::Object> target) {
    std::lock_guard guard(targetMutex_);
    target_ = std::move(target);
}

LKExternalFunctionTable* LKExternalFunctionTable::externalFunctionTableForState(lua_State* L) {
    TablesByState& all = tablesByState();
    std::lock_guard guard(all.mutex);
    lk::Ref<LKExternalFunctionTable>& table = all.tables[stateKey(L)];
    if (!table) table = lk::make<LKExternalFunctionTable>();
    return table;
}

void LKExternalFunctionTable::destroyExternalFunctionTableForState(lua_State* L) {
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
    if (!signature || signature->numberOfArguments() < 3) {
        lk::logFormat("callExternalFunction: %s does not respond to %s", lk::textOf(target).c_str(),
                      action->selector().name().c_str());
        return 0;
    }
    lk::Invocation invocation(signature);
    void* context = action->context();
    invocation.setArgument(&context, 2);
    std::size_t explicitArguments = signature->numberOfArguments() - 3;
    for (std::size_t i = 0; i < explicitArguments; ++i) {
        setArgument(L, static_cast<int>(2 + i), invocation, 3 + i);
    }
    invocation.setSelector(action->selector());
    invocation.invokeWithTarget(target);
    return pushResult(L, invocation);
}

int callExternalFunction(void*, lua_State* L) {
    return LKExternalFunctionTable::externalFunctionTableForState(L)->performCall(L);
}
