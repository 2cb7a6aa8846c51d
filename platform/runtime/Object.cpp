/*
 * Implements the root object: counting, class lookup, key-value access, observing and autorelease
 * pools. Reading or writing a key builds an Invocation for the accessor selector, runs it on the
 * object and converts between raw bytes and Number. A write is bracketed by willChangeValueForKey
 * and didChangeValueForKey, which share a stack of old values per key and must be called in pairs.
 * Observing state is created on first use and has its own mutex, which is not held while observers
 * or accessors run. Pools form a chain per thread.
 */
#include "platform/runtime/Object.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/runtime/Class.h"
#include "platform/runtime/Dictionary.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/threading/Log.h"

namespace lk {

void programmingError(const std::string& text) {
    // Logged before the throw, so the message remains even if a caller catches the exception.
    logLine("*** Programming error: " + text);
    throw ProgrammingError(text);
}

// ---- counting

Object::Object() = default;

// Observing state of one object, allocated by the first addObserver so that unobserved objects
// carry just a null pointer.
struct Object::Observation {
    struct Entry {
        Object* observer;
        unsigned options;
        void* context;
    };
    std::mutex mutex;
    std::map<std::string, std::vector<Entry>> byKey;
    // One stack of old values per key, which lets changes nest: after two willChange calls, the
    // first didChange takes the value pushed last.
    std::map<std::string, std::vector<Ref<Object>>> pendingOld;
};

Object::~Object() { delete observation_.load(); }

void Object::retain() const { count_.fetch_add(1, std::memory_order_relaxed); }

void Object::release() const {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the destructor
    // runs.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool Object::tryRetain() const {
    uint32_t count = count_.load(std::memory_order_relaxed);
    while (count != 0) {
        // On failure the exchange reloads count, so the loop tries again with the current value
        // and ends once it reads zero.
        if (count_.compare_exchange_weak(count, count + 1, std::memory_order_acquire)) return true;
    }
    return false;
}

Object* Object::autorelease() {
    // No retain here: the pool's later release uses up the caller's reference, and the pointer
    // stays usable until then unless others over-release it.
    AutoreleasePool::add(this);
    return this;
}

// ---- identity and classes

Class* Object::objectClass() const {
    Class* cls = class_.load(std::memory_order_acquire);
    if (!cls) {
        // typeid gives the dynamic type, which inside a base constructor is still the base. The
        // answer is cached, so asking that early would fix the wrong class for good.
        cls = Class::forType(typeid(*this));
        if (!cls) cls = Class::named("NSObject");
        class_.store(cls, std::memory_order_release);
    }
    return cls;
}

const std::string& Object::className() const { return objectClass()->name(); }

std::string Object::description() const {
    char text[160];
    // snprintf cuts the text at 159 characters if the class name is very long.
    std::snprintf(text, sizeof text, "<%s: %p>", className().c_str(), static_cast<const void*>(this));
    return text;
}

std::size_t Object::hash() const { return std::hash<const void*>()(this); }

bool Object::isKindOfClass(const Class* cls) const { return objectClass()->isSubclassOfClass(cls); }

bool Object::respondsToSelector(Selector selector) const { return methodForSelector(selector) != nullptr; }

std::shared_ptr<const Method> Object::methodForSelector(Selector selector) const {
    return objectClass()->instanceMethod(selector);
}

std::shared_ptr<const MethodSignature> Object::methodSignatureForSelector(Selector selector) const {
    std::shared_ptr<const Method> method = methodForSelector(selector);
    return method ? method->signature : nullptr;
}

// ---- key-value coding

namespace {

// Turns the result bytes into an object according to the first character of the return encoding.
// If no method ran, the bytes are zero and a numeric type yields a boxed 0. Encodings not listed
// give null.
Ref<Object> boxedReturnValue(const Invocation& invocation) {
    const MethodSignature& signature = invocation.methodSignature();
    unsigned char bytes[Invocation::slotSize] = {};
    invocation.getReturnValue(bytes);
    // The parameter only supplies the type; memcpy then fills it from the buffer without alignment
    // concerns.
    auto as = [&bytes](auto value) {
        std::memcpy(&value, bytes, sizeof value);
        return value;
    };
    switch (signature.methodReturnType()[0]) {
    case '@':
    case '#':
        return invocation.objectReturnValue();
    case 'c':
        // This encoding is treated as a truth value, so any nonzero byte becomes true.
        return Number::withBool(as(char()) != 0);
    case 'C':
        return Number::withInt(as(static_cast<unsigned char>(0)));
    case 's':
        return Number::withInt(as(int16_t()));
    case 'S':
        return Number::withInt(as(uint16_t()));
    case 'i':
        return Number::withInt(as(int32_t()));
    case 'I':
        return Number::withUnsignedInt(as(uint32_t()));
    case 'q':
    case 'Q':
        return Number::withInt64(as(int64_t()));
    case 'f':
        return Number::withFloat(as(float()));
    case 'd':
        return Number::withDouble(as(double()));
    default:
        return nullptr;
    }
}

// The reverse of boxedReturnValue. A value that is null or not a Number is written as zero for
// numeric types, and an encoding not listed leaves the slot as it was.
void setUnboxedArgument(Invocation& invocation, Object* value, std::size_t index) {
    auto* number = dynamic_cast<Number*>(value);
    // setArgument copies the size given by the signature, so the converted type must be at least
    // that wide.
    auto set = [&](auto converted) { invocation.setArgument(&converted, index); };
    switch (invocation.methodSignature().argumentTypeAtIndex(index)[0]) {
    case '@':
    case '#':
        invocation.setObjectArgument(value, index);
        break;
    case 'c':
        set(static_cast<char>(number && number->boolValue()));
        break;
    case 'C':
        set(static_cast<unsigned char>(number ? number->intValue() : 0));
        break;
    case 's':
    case 'S':
        set(static_cast<int16_t>(number ? number->intValue() : 0));
        break;
    case 'i':
    // Both signs share the same 32 bits: 4000000000 passes through intValue() as -294967296 and
    // arrives unchanged in an unsigned parameter.
    case 'I':
        set(number ? number->intValue() : 0);
        break;
    case 'q':
    case 'Q':
        set(number ? number->int64Value() : int64_t(0));
        break;
    case 'f':
        set(number ? number->floatValue() : 0.0f);
        break;
    case 'd':
        set(number ? number->doubleValue() : 0.0);
        break;
    default:
        break;
    }
}

} // namespace

Ref<Object> Object::valueForKey(const std::string& key) {
    auto signature = methodSignatureForSelector(Selector::named(key));
    // Exactly two arguments means receiver and selector only, so methods that need explicit
    // arguments are not treated as getters. An unknown key gives null.
    if (!signature || signature->numberOfArguments() != 2) return nullptr;
    Invocation invocation(signature);
    invocation.setSelector(Selector::named(key));
    invocation.invokeWithTarget(this);
    return boxedReturnValue(invocation);
}

void Object::setValueForKey(Object* value, const std::string& key) {
    // With an empty key, the character capitalized below would be the colon.
    if (key.empty()) return;
    std::string name = "set" + key + ":";
    // Index 3 is the key's first letter: "volume" becomes "setVolume:". The unsigned char cast is
    // needed because toupper is undefined for negative values other than EOF.
    name[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
    Selector selector = Selector::named(name);
    auto signature = methodSignatureForSelector(selector);
    if (!signature || signature->numberOfArguments() != 3) return;
    Invocation invocation(signature);
    invocation.setSelector(selector);
    setUnboxedArgument(invocation, value, 2);
    // Must come before the send, since it reads the old value through the getter.
    willChangeValueForKey(key);
    invocation.invokeWithTarget(this);
    didChangeValueForKey(key);
}

// ---- key-value observing

Object::Observation* Object::observation(bool create) {
    Observation* current = observation_.load(std::memory_order_acquire);
    if (current || !create) return current;
    auto* fresh = new Observation;
    // Two threads may both allocate. The exchange lets one win; the loser deletes its copy and
    // uses the winner's, which the failed exchange has loaded into current.
    if (observation_.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return current;
}

void Object::addObserver(Object* observer, const std::string& keyPath, unsigned options, void* context) {
    if (!observer) return;
    Observation* info = observation(true);
    {
        std::lock_guard lock(info->mutex);
        // Registered before the initial callback, so a change made inside that callback is already
        // reported. Adding the same observer twice creates two entries.
        info->byKey[keyPath].push_back({observer, options, context});
    }
    if (options & KeyValueObservingOptionInitial) {
        auto change = lk::make<MutableDictionary>();
        change->setValueForKey(Number::withInt(KeyValueChangeSetting), KeyValueChangeKindKey);
        if (options & KeyValueObservingOptionNew) {
            Ref<Object> value = valueForKey(keyPath);
            // A null value is reported as the Null object.
            change->setValueForKey(value ? value.get() : Null::null(), KeyValueChangeNewKey);
        }
        observer->observeValueForKeyPath(keyPath, this, change, context);
    }
}

void Object::removeObserver(Object* observer, const std::string& keyPath) {
    Observation* info = observation(false);
    if (!info) return;
    std::lock_guard lock(info->mutex);
    auto found = info->byKey.find(keyPath);
    if (found == info->byKey.end()) return;
    auto& entries = found->second;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // Removes one registration per call, the oldest match, so an observer added twice must be
        // removed twice.
        if (it->observer == observer) {
            entries.erase(it);
            break;
        }
    }
}

void Object::willChangeValueForKey(const std::string& key) {
    Observation* info = observation(false);
    if (!info) return;
    std::vector<Observation::Entry> entries;
    {
        std::lock_guard lock(info->mutex);
        auto found = info->byKey.find(key);
        // Copied so the lock can be dropped: the getter and the observers run arbitrary code that
        // may come back to this mutex.
        if (found != info->byKey.end()) entries = found->second;
    }
    bool wantsOld = false;
    // The getter is called at most once, and only if some observer asked for the old value.
    for (const auto& entry : entries) wantsOld |= (entry.options & KeyValueObservingOptionOld) != 0;
    Ref<Object> old = wantsOld ? valueForKey(key) : nullptr;
    {
        std::lock_guard lock(info->mutex);
        // Pushed even when old is null, so that each didChangeValueForKey pops the entry of its
        // own willChangeValueForKey.
        info->pendingOld[key].push_back(old);
    }
    for (const auto& entry : entries) {
        if (!(entry.options & KeyValueObservingOptionPrior)) continue;
        auto change = lk::make<MutableDictionary>();
        change->setValueForKey(Number::withInt(KeyValueChangeSetting), KeyValueChangeKindKey);
        change->setValueForKey(Number::withBool(true), KeyValueChangeNotificationIsPriorKey);
        if (entry.options & KeyValueObservingOptionOld)
            change->setValueForKey(old ? old.get() : Null::null(), KeyValueChangeOldKey);
        entry.observer->observeValueForKeyPath(key, this, change, entry.context);
    }
}

void Object::didChangeValueForKey(const std::string& key) {
    Observation* info = observation(false);
    if (!info) return;
    std::vector<Observation::Entry> entries;
    Ref<Object> old;
    {
        std::lock_guard lock(info->mutex);
        auto found = info->byKey.find(key);
        if (found != info->byKey.end()) entries = found->second;
        auto pending = info->pendingOld.find(key);
        // The stack is empty when observing began between the two calls; old then stays null and
        // is reported as Null.
        if (pending != info->pendingOld.end() && !pending->second.empty()) {
            old = pending->second.back();
            pending->second.pop_back();
        }
    }
    bool wantsNew = false;
    for (const auto& entry : entries) wantsNew |= (entry.options & KeyValueObservingOptionNew) != 0;
    // Read after the change, and once for all observers, so they share the same new value.
    Ref<Object> value = wantsNew ? valueForKey(key) : nullptr;
    for (const auto& entry : entries) {
        auto change = lk::make<MutableDictionary>();
        change->setValueForKey(Number::withInt(KeyValueChangeSetting), KeyValueChangeKindKey);
        if (entry.options & KeyValueObservingOptionNew)
            change->setValueForKey(value ? value.get() : Null::null(), KeyValueChangeNewKey);
        if (entry.options & KeyValueObservingOptionOld)
            change->setValueForKey(old ? old.get() : Null::null(), KeyValueChangeOldKey);
        entry.observer->observeValueForKeyPath(key, this, change, entry.context);
    }
}

void Object::observeValueForKeyPath(const std::string&, Object*, Dictionary*, void*) {}

// ---- autorelease pools

struct AutoreleasePool::Entries {
    std::vector<Object*> objects;
};

namespace {
// Top of this thread's chain of pools, linked through outer_. Pools must therefore end on the
// thread that made them, innermost first.
thread_local AutoreleasePool* innermostPool = nullptr;
}

AutoreleasePool::AutoreleasePool() : entries_(std::make_unique<Entries>()), outer_(innermostPool) {
    innermostPool = this;
}

AutoreleasePool::~AutoreleasePool() {
    // Drained while still innermost, so objects autoreleased by the destructors it triggers land
    // here and not in the outer pool.
    drain();
    innermostPool = outer_;
}

bool AutoreleasePool::add(Object* object) {
    if (!innermostPool) {
        logFormat("*** autorelease called with no pool in place - just leaking %s",
                  object->description().c_str());
        return false;
    }
    // An object added twice is listed twice and released twice.
    innermostPool->entries_->objects.push_back(object);
    return true;
}

void AutoreleasePool::drain() {
    // Releasing may autorelease more into this pool; keep going until it stays empty.
    while (!entries_->objects.empty()) {
        std::vector<Object*> batch;
        // Swapping empties the list first, since a release that adds to it would invalidate an
        // iteration over it.
        batch.swap(entries_->objects);
        for (Object* object : batch) object->release();
    }
}

} // namespace lk
