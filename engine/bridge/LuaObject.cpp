#include "engine/bridge/LuaObject.h"

#include <algorithm>

#include "engine/core/LKEngineScript.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/String.h"
#include "platform/threading/Log.h"
#include "platform/threading/RunLoop.h"

namespace {

lk::Ref<lk::Object> noneForNull(lk::Ref<lk::Object> value) { return lk::isNull(value) ? nullptr : value; }

// Keeps just the first of a call's results; no list, an empty list and a Null placeholder all come
// out as a null pointer.
lk::Ref<lk::Object> firstResult(const lk::Ref<lk::Array>& results) {
    if (!results || !results->count()) return nullptr;
    return noneForNull(results->objectAtIndex(0));
}

// Holds the state lock for a scope.
class StateLock {
public:
    explicit StateLock(LuaState* state) : state_(state) { state_->lockState(); }
    ~StateLock() { state_->unlockState(); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    LuaState* state_;
};

} // namespace

// ---- observer

LuaObject* LuaObjectObserver::luaObject() const {
    std::lock_guard guard(luaObjectMutex_);
    return luaObject_;
}

// Called as the LuaObject is destroyed. The script may still hold this observer, and its later
// notices then find null and are dropped.
void LuaObjectObserver::forgetLuaObject() {
    std::lock_guard guard(luaObjectMutex_);
    luaObject_ = nullptr;
}

// The work is a plain function pointer, so it can capture nothing; what it needs is passed in as
// the object and the key.
void LuaObjectObserver::scheduleWithLuaObject(void (*work)(LuaObject*, lk::Object*), lk::Object* key) {
    lk::Ref<LuaObject> kept;
    {
        std::lock_guard guard(luaObjectMutex_);
        // The LuaObject may be on its way out on another thread; then there is nothing to tell.
        if (!luaObject_ || !luaObject_->tryRetain()) return;
        // tryRetain has already added the count, so adopt takes it over without adding a second
        // one.
        kept = lk::Ref<LuaObject>::adopt(luaObject_);
    }
    // Delivery reads the table through the state, and the LuaObject's release frees its
    // reference there: the state must not go first, even if its owner lets it go meanwhile.
    lk::Ref<LuaState> state(kept->luaState());
    lk::Ref<lk::Object> keptKey(key);
    lk::performOnMainThread([kept, keptKey, state, work]() mutable {
        work(kept, keptKey);
        // Lets go of the object while the closure still holds the state. The order in which
        // captures are destroyed is not specified, so leaving it to the closure could release the
        // state first.
        kept = nullptr;
    });
}

void LuaObjectObserver::objectAddedForKey(lk::Object* key) {
    scheduleWithLuaObject([](LuaObject* o, lk::Object* k) { o->observeCollectionChange(k); }, key);
}

void LuaObjectObserver::objectRemovedForKey(lk::Object* key) {
    scheduleWithLuaObject([](LuaObject* o, lk::Object* k) { o->observeCollectionChange(k); }, key);
}

void LuaObjectObserver::valueDidChangeForKey(lk::Object* key) {
    scheduleWithLuaObject([](LuaObject* o, lk::Object* k) { o->valueDidChangeForKey(k); }, key);
}

// ---- creation and release

LuaObject::LuaObject(LuaState* state, int reference) : luaState_(state), ref_(reference) {
    // The observer gets a plain pointer back to this object, not a reference, as two references
    // would keep each other alive.
    objectObserver_ = lk::make<LuaObjectObserver>(this);
}

// Registers the new object's observer with the script before anyone sees the object. holdingLock
// must tell the truth: invokeMethod takes the state lock, while invokeMethodHoldingLock relies on
// the caller having it.
lk::Ref<LuaObject> LuaObject::make(LuaState* state, int reference, bool holdingLock) {
    auto object = lk::Ref<LuaObject>::adopt(new LuaObject(state, reference));
    std::string key = object->observerKey();
    auto keyString = lk::String::make(key);
    if (holdingLock) {
        object->invokeMethodHoldingLock(LKScript::addObjcObserver, {object->objectObserver_, keyString});
    } else {
        object->invokeMethod(LKScript::addObjcObserver, {object->objectObserver_, keyString});
    }
    return object;
}

lk::Ref<LuaObject> LuaObject::initWithLuaState(LuaState* state) {
    if (!state || !state->state()) return nullptr;
    int reference;
    {
        // The scope ends before the next call, which takes the lock again to register the
        // observer.
        StateLock lock(state);
        lua_getglobal(state->state(), "_G");
        reference = state->makeReference();
    }
    return initWithLuaState(state, reference);
}

lk::Ref<LuaObject> LuaObject::initWithLuaState(LuaState* state, int reference) {
    return make(state, reference, false);
}

lk::Ref<LuaObject> LuaObject::initHoldingLock(LuaState* state, int reference) {
    return make(state, reference, true);
}

LuaObject::~LuaObject() {
    // Comes first, so that a notice from another thread can no longer pick up this object while
    // its reference is being freed.
    if (objectObserver_) objectObserver_->forgetLuaObject();
    // A reference of -1 means deactivate has already handed over the release, and freeing twice is
    // avoided.
    if (ref_ != -1 && objectObserver_ && luaState_) {
        if (luaState_->isLockedByCurrentThread()) {
            // Released from inside a Lua call: the lock cannot be taken again here.
            auto arguments = lk::Array::of(lk::Number::withInt(ref_), lk::String::make(observerKey()),
                                           lk::Ref<lk::Object>(luaState_));
            lk::performOnMainThread([arguments] { dereference(arguments); });
        } else {
            freeReference(ref_, observerKey(), luaState_);
        }
    }
    ref_ = -1;
}

// Gives up the Lua value while the handle itself lives on. The release is left to the main thread
// whether or not the lock is held. With the reference at -1, the value accessors and invokeMethod
// return early and the destructor has nothing left to free.
void LuaObject::deactivate() {
    if (ref_ != -1 && objectObserver_ && luaState_) {
        auto arguments = lk::Array::of(lk::Number::withInt(ref_), lk::String::make(observerKey()),
                                       lk::Ref<lk::Object>(luaState_));
        lk::performOnMainThread([arguments] { dereference(arguments); });
    }
    ref_ = -1;
}

// Expects the reference number, the observer key and the state, in that order. The array carries
// copies and a reference to the state because the LuaObject may be gone by the time this runs.
void LuaObject::dereference(lk::Array* arguments) {
    auto* reference = dynamic_cast<lk::Number*>(arguments->objectAtIndex(0).get());
    auto* state = dynamic_cast<LuaState*>(arguments->objectAtIndex(2).get());
    if (!reference || !state) return;
    freeReference(reference->intValue(), lk::textOf(arguments->objectAtIndex(1)), state);
}

void LuaObject::freeReference(int reference, const std::string& observerKey, LuaState* state) {
    // A closed state has no Lua state left to free the reference in.
    if (!state->state()) return;
    StateLock lock(state);
    int base = state->getTop();
    state->dereference(reference);
    if (state->hasMethod(LKScript::removeObjcObserver)) {
        // Stacks the function, then the object as its self argument, then the key, which makes the
        // two arguments of the call.
        state->getMember(LKScript::removeObjcObserver);
        state->dereference(reference);
        lua_pushlstring(state->state(), observerKey.data(), observerKey.size());
        state->doFunctionCall(2);
    }
    // Freed after the script call, which still needed the reference to push the object.
    state->freeReference(reference);
    state->setTop(base);
}

// Registration and removal must use the same text, since the script is given nothing else to tell
// which observer to remove.
std::string LuaObject::observerKey() const { return objectObserver_ ? objectObserver_->description() : ""; }

// Returns this same object with one more reference, so changes through the "copy" show in the
// original.
lk::Ref<lk::Object> LuaObject::copyWithZone(void*) {
    lk::logLine("LuaObject trying to copy with zone - this shouldn't happen");
    return lk::Ref<lk::Object>(this);
}

// ---- values

lk::Ref<lk::Object> LuaObject::valueForKey(const std::string& key) {
    if (ref_ == -1 || !luaState_->state()) return nullptr;
    StateLock lock(luaState_);
    int base = luaState_->getTop();
    luaState_->dereference(ref_);
    lk::Ref<lk::Object> value;
    // An object with its own valueForKey method answers for itself; otherwise the member is read
    // directly. The check works on the pushed object, so the stack is reset and the object pushed
    // afresh before the call.
    if (luaState_->hasMethod(LKScript::valueForKey)) {
        luaState_->setTop(base);
        luaState_->dereference(ref_);
        value = firstResult(
            luaState_->callMethodWithArgs(LKScript::valueForKey, lk::Array::of(this, lk::String::make(key))));
    } else if (!key.empty()) { // getMember refuses an empty name
        luaState_->getMember(key);
        value = noneForNull(luaState_->getStackItem(-1));
    }
    luaState_->setTop(base);
    return value;
}

void LuaObject::setValueForKey(lk::Object* value, const std::string& key) {
    if (ref_ == -1 || !luaState_->state()) return;
    // A null value travels as the Null placeholder so that it still fills its place among the
    // arguments.
    lk::Object* stored = value ? value : lk::Null::null();
    {
        StateLock lock(luaState_);
        int base = luaState_->getTop();
        luaState_->dereference(ref_);
        if (luaState_->hasMethod(LKScript::setValueForKey)) {
            luaState_->setTop(base);
            luaState_->dereference(ref_);
            luaState_->callMethodWithArgs(LKScript::setValueForKey,
                                          lk::Array::of(this, stored, lk::String::make(key)));
        } else {
            luaState_->setMemberValue(stored, lk::String::make(key));
        }
        luaState_->setTop(base);
    }
    // Posted after the lock's scope has ended, so handlers run without this call holding the
    // state. The sender is the LuaState, not this object.
    lk::NotificationCenter::defaultCenter().postNotification(luaObjectSetValueNotification, luaState_);
}

lk::Ref<lk::Object> LuaObject::valueAtIndex(int index) {
    if (ref_ == -1 || !luaState_->state()) return nullptr;
    StateLock lock(luaState_);
    int base = luaState_->getTop();
    luaState_->dereference(ref_);
    // The index is a Lua one, counted from 1, and unlike valueForKey this does not ask the object
    // for a method of its own.
    luaState_->getMemberAtIndex(index);
    lk::Ref<lk::Object> value = noneForNull(luaState_->getStackItem(-1));
    luaState_->setTop(base);
    return value;
}

void LuaObject::setValueAtIndex(lk::Object* value, int index) {
    if (ref_ == -1 || !luaState_->state()) return;
    {
        StateLock lock(luaState_);
        int base = luaState_->getTop();
        luaState_->dereference(ref_);
        luaState_->setMemberAtIndex(value, index);
        luaState_->setTop(base);
    }
    lk::NotificationCenter::defaultCenter().postNotification(luaObjectSetValueNotification, luaState_);
}

// ---- methods

lk::Ref<lk::Object> LuaObject::invokeMethod(const std::string& name,
                                            std::initializer_list<lk::Object*> args) {
    if (ref_ == -1 || !luaState_->state()) return nullptr;
    StateLock lock(luaState_);
    return invokeMethodHoldingLock(name, args);
}

lk::Ref<lk::Object> LuaObject::invokeMethodHoldingLock(const std::string& name,
                                                       std::initializer_list<lk::Object*> args) {
    // Checked again here because make comes in directly, without passing through invokeMethod.
    if (ref_ == -1 || !luaState_->state()) return nullptr;
    std::vector<lk::Ref<lk::Object>> list{lk::Ref<lk::Object>(this)};
    for (lk::Object* arg : args) {
        // The first null ends the arguments: {moved, index, null} calls the method with this
        // object, moved and index. An argument after a null is dropped too.
        if (!arg) break;
        list.emplace_back(arg);
    }
    auto arguments = lk::make<lk::Array>(std::move(list));
    int base = luaState_->getTop();
    luaState_->dereference(ref_);
    lk::Ref<lk::Array> results;
    // A method the object lacks is not an error; the result is null, the same as for a call that
    // returns nothing.
    if (luaState_->hasMethod(name)) {
        luaState_->setTop(base);
        luaState_->dereference(ref_);
        results = luaState_->callMethodWithArgs(name, arguments);
    }
    luaState_->setTop(base);
    return firstResult(results);
}

lk::Ref<lk::Array> LuaObject::toArray() {
    std::vector<lk::Ref<lk::Object>> values;
    // Reads from index 1 up to the first missing value, so 10, 20, nil, 40 gives an array of two.
    for (int i = 1;; ++i) {
        lk::Ref<lk::Object> value = valueAtIndex(i);
        if (!value) break;
        values.push_back(std::move(value));
    }
    return lk::make<lk::Array>(std::move(values));
}

lk::Ref<lk::Dictionary> LuaObject::toDictionary() {
    lk::Dictionary::Map entries;
    // The script lists the keys, and each value is then fetched through the accessor for its key's
    // type. If the answer is not a Lua object, the dictionary stays empty.
    lk::Ref<lk::Object> keys =
        luaState_->callSimpleMethodOfObject(LKScript::keys, LKScript::table, lk::Array::of(this));
    if (auto* keyList = dynamic_cast<LuaObject*>(keys.get())) {
        for (const lk::Ref<lk::Object>& key : keyList->toArray()->objects()) {
            lk::Ref<lk::Object> value;
            if (auto* number = dynamic_cast<lk::Number*>(key.get())) {
                value = valueAtIndex(number->intValue());
            } else if (auto* string = dynamic_cast<lk::String*>(key.get())) {
                value = valueForKey(string->utf8());
            }
            // A key whose value cannot be read, or that is neither number nor string, keeps its
            // entry with Null as the value.
            entries[key] = value ? value : lk::Ref<lk::Object>(lk::Null::null());
        }
    }
    return lk::make<lk::Dictionary>(std::move(entries));
}

lk::Ref<lk::Object> LuaObject::luaClassname() { return valueForKey("__classname"); }

// Looks the class up as a global of that name. When there is none, the script function is called
// with this object alone. A null answer means no.
bool LuaObject::isInstanceOfLuaClass(const std::string& className) {
    LuaObject* global = luaState_->globalObject();
    lk::Ref<lk::Object> cls = global ? global->valueForKey(className) : nullptr;
    lk::Ref<lk::Array> arguments = cls ? lk::Array::of(this, cls) : lk::Array::of(this);
    lk::Ref<lk::Object> answer = luaState_->callSimpleFunction(LKScript::instanceOfClassType, arguments);
    return !lk::isNull(answer);
}

// ---- equality

bool LuaObject::isEqual(const lk::Object* other) const {
    auto* object = dynamic_cast<const LuaObject*>(other);
    return object && isEqualToLuaObject(object);
}

bool LuaObject::isEqualToLuaObject(const LuaObject* other) const {
    if (!other || !luaState_->state()) return false;
    lua_State* L = luaState_->state();
    int base = lua_gettop(L);
    luaState_->dereference(ref_);
    luaState_->dereference(other->ref_);
    // lua_equal honours the __eq metamethod, and two handles with different references to one
    // table compare equal.
    bool same = lua_equal(L, -1, -2) != 0;
    lua_settop(L, base);
    return same;
}

// ---- observers

void LuaObject::addObserver(lk::Object* observer) {
    if (!observer) return;
    std::lock_guard guard(observersMutex_);
    // Adding an observer twice has no effect, so a single removeObserver is enough to undo it. The
    // list holds a reference and keeps the observer alive.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.emplace_back(observer);
}

void LuaObject::removeObserver(lk::Object* observer) {
    // Declared before the guard so that the observer is released after the mutex is unlocked; its
    // destructor may then call back into this object.
    lk::Ref<lk::Object> removed;
    std::lock_guard guard(observersMutex_);
    auto found = std::find(observers_.begin(), observers_.end(), observer);
    if (found == observers_.end()) return;
    removed = std::move(*found);
    observers_.erase(found);
}

void LuaObject::addObserver(lk::Object* observer, const std::string& keyPath, unsigned options,
                            void* context) {
    // Paths through several objects, such as "a.b", are ignored without notice, and removeObserver
    // skips the same ones so that the two stay matched.
    if (keyPath.find('.') != std::string::npos) return;
    lk::Object::addObserver(observer, keyPath, options, context);
}

void LuaObject::removeObserver(lk::Object* observer, const std::string& keyPath) {
    if (keyPath.find('.') != std::string::npos) return;
    lk::Object::removeObserver(observer, keyPath);
}

void LuaObject::observeCollectionChange(lk::Object*) {
    std::vector<lk::Ref<lk::Object>> observers;
    {
        std::lock_guard guard(observersMutex_);
        // Works on a copy so that observers can add or remove themselves during the call, which
        // would block on the mutex otherwise. The copied references also keep them alive until the
        // loop ends.
        observers = observers_;
    }
    lk::Selector selector = lk::Selector::named("luaCollectionDidChange:");
    for (const auto& observer : observers) {
        auto signature = observer->methodSignatureForSelector(selector);
        // Observers need not implement the method; those without it are passed over.
        if (!signature) continue;
        lk::Invocation invocation(signature);
        invocation.setSelector(selector);
        // Index 2 is the first explicit argument, after the target and the selector.
        invocation.setObjectArgument(lk::Ref<lk::Object>(this), 2);
        invocation.invokeWithTarget(observer);
    }
}

void LuaObject::valueDidChangeForKey(lk::Object* key) {
    std::string name = lk::textOf(key);
    // The script reports a change once it has been made, so both halves are sent together here and
    // neither brackets the change itself.
    willChangeValueForKey(name);
    didChangeValueForKey(name);
    if (sendNotifications_.load()) {
        auto userInfo = lk::Dictionary::of({{"key", lk::Ref<lk::Object>(key)}});
        lk::NotificationCenter::defaultCenter().postNotification(LuaValueDidChangeNotification, this,
                                                                 userInfo);
    }
}
