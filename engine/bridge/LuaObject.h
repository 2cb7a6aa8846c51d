#pragma once
// The host's handle on one Lua table (a registry reference in a LuaState), with
// key and index access, method calls, conversion to host collections, and change
// reports from the Lua side delivered on the main thread.
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "engine/bridge/LuaState.h"
#include "platform/runtime/Dictionary.h"

class LuaObject;

// Offered to the table so that the script can report changes; it only schedules
// the work on the main thread, since Lua calls it while holding the state lock.
class LuaObjectObserver : public lk::Object {
public:
    explicit LuaObjectObserver(LuaObject* luaObject) : luaObject_(luaObject) {}

    void objectAddedForKey(lk::Object* key);
    void objectRemovedForKey(lk::Object* key);
    void valueDidChangeForKey(lk::Object* key);

    LuaObject* luaObject() const;
    void forgetLuaObject();

private:
    // Runs work with the LuaObject on the main thread, keeping it and its state alive until then.
    void scheduleWithLuaObject(void (*work)(LuaObject*, lk::Object*), lk::Object* key);

    // Held while the LuaObject is being retained, so that it cannot be freed in between.
    mutable std::mutex luaObjectMutex_;
    LuaObject* luaObject_;
};

class LuaObject : public lk::Object {
public:
    // A LuaObject for the globals table _G; none without a Lua state.
    static lk::Ref<LuaObject> initWithLuaState(LuaState* state);
    // Takes over the registry reference. Takes the state lock.
    static lk::Ref<LuaObject> initWithLuaState(LuaState* state, int reference);
    // The same, for a caller that already holds the state lock.
    static lk::Ref<LuaObject> initHoldingLock(LuaState* state, int reference);
    ~LuaObject() override;

    LuaState* luaState() const { return luaState_; }
    int ref() const { return ref_; }

    // Key-value coding through the table (or its valueForKey / setValueForKey methods).
    lk::Ref<lk::Object> valueForKey(const std::string& key) override;
    void setValueForKey(lk::Object* value, const std::string& key) override;
    lk::Ref<lk::Object> valueAtIndex(int index);
    void setValueAtIndex(lk::Object* value, int index);

    // table:name(args...) with the arguments up to the first none; the first result or none.
    lk::Ref<lk::Object> invokeMethod(const std::string& name, std::initializer_list<lk::Object*> args = {});
    lk::Ref<lk::Array> toArray();
    lk::Ref<lk::Dictionary> toDictionary();
    lk::Ref<lk::Object> luaClassname();
    bool isInstanceOfLuaClass(const std::string& className);

    bool isEqual(const lk::Object* other) const override;
    // The caller holds the state lock when one exists.
    bool isEqualToLuaObject(const LuaObject* other) const;

    // Collection observers, told luaCollectionDidChange: when they respond to it.
    void addObserver(lk::Object* observer);
    void removeObserver(lk::Object* observer);
    // Key-value observing; key paths with a "." are ignored.
    void addObserver(lk::Object* observer, const std::string& keyPath, unsigned options,
                     void* context) override;
    void removeObserver(lk::Object* observer, const std::string& keyPath) override;
    void setSendNotifications(bool send) { sendNotifications_.store(send); }

    // Change delivery, on the main thread.
    void valueDidChangeForKey(lk::Object* key);
    void observeCollectionChange(lk::Object* key);

    // For owners that collect rather than count: frees the reference later on the main thread.
    void deactivate();
    lk::Ref<lk::Object> copyWithZone(void* zone);
    std::string observerKey() const;

    static void freeReference(int reference, const std::string& observerKey, LuaState* state);
    // [reference as a number, observer key, state]
    static void dereference(lk::Array* arguments);

private:
    LuaObject(LuaState* state, int reference);
    static lk::Ref<LuaObject> make(LuaState* state, int reference, bool holdingLock);
    lk::Ref<lk::Object> invokeMethodHoldingLock(const std::string& name,
                                                std::initializer_list<lk::Object*> args);

    LuaState* luaState_;
    int ref_;
    std::mutex observersMutex_;
    std::vector<lk::Ref<lk::Object>> observers_;
    lk::Ref<LuaObjectObserver> objectObserver_;
    std::atomic<bool> sendNotifications_{false};
};
