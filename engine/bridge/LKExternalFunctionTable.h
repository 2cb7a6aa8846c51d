#pragma once
// Host functions the engine script calls by name through
// callbacks.callExternalFunction(name, ...): one table per Lua state, mapping
// names to actions (target, selector, context), and the dispatcher.
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/core/lua.hpp"
#include "platform/runtime/Object.h"

class LKExternalFunctionAction : public lk::Object {
public:
    LKExternalFunctionAction(lk::Ref<lk::Object> target, lk::Selector selector, void* context)
        : target_(std::move(target)), selector_(selector), context_(context) {}

    lk::Ref<lk::Object> target() const;
    void setTarget(lk::Ref<lk::Object> target);
    lk::Selector selector() const { return selector_; }
    void* context() const { return context_; }

private:
    mutable std::mutex targetMutex_;
    lk::Ref<lk::Object> target_;
    lk::Selector selector_;
    void* context_;
};

class LKExternalFunctionTable : public lk::Object {
public:
    // L's table, made empty on first use and kept in a process-wide dictionary.
    static LKExternalFunctionTable* externalFunctionTableForState(lua_State* L);
    static void destroyExternalFunctionTableForState(lua_State* L);

    // The selector's first explicit argument receives context; registering a name again replaces it.
    void registerTarget(lk::Object* target, void* context, const std::string& selector,
                        const std::string& name);
    // (name, selector) pairs; the list ends at the first missing name.
    void registerTarget(lk::Object* target, void* context,
                        std::initializer_list<std::pair<const char*, const char*>> actions);
    // Performs the call whose name and arguments are on L's stack; returns the results pushed (0 or 1).
    int performCall(lua_State* L);

private:
    lk::Ref<LKExternalFunctionAction> actionNamed(const std::string& name);

    std::mutex mutex_;
    std::map<std::string, lk::Ref<LKExternalFunctionAction>> functions_;
};

// The engine state's external-function callback; ignores its context (actions carry their own).
int callExternalFunction(void* context, lua_State* L);
