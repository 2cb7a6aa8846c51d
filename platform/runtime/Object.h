#pragma once
// The root of the host object model: atomic reference counts, autorelease
// scopes, identity, key-value coding and key-value observing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/Ref.h"
#include "platform/runtime/Selector.h"

namespace lk {

class Class;
class Dictionary;
class MethodSignature;
struct Method;

// Options of addObserver(observer, keyPath, options, context).
enum KeyValueObservingOptions : unsigned {
    KeyValueObservingOptionNew = 0x01,
    KeyValueObservingOptionOld = 0x02,
    KeyValueObservingOptionInitial = 0x04,
    KeyValueObservingOptionPrior = 0x08,
};

// Keys of the change dictionary handed to observeValueForKeyPath.
inline constexpr const char* KeyValueChangeKindKey = "kind";
inline constexpr const char* KeyValueChangeNewKey = "new";
inline constexpr const char* KeyValueChangeOldKey = "old";
inline constexpr const char* KeyValueChangeNotificationIsPriorKey = "notificationIsPrior";
inline constexpr int KeyValueChangeSetting = 1;

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void retain() const;
    void release() const;
    // Retains unless the count has already reached zero (the object is being destroyed).
    bool tryRetain() const;
    // Hands one reference to the innermost autorelease pool of this thread.
    Object* autorelease();
    uint32_t retainCount() const { return count_.load(std::memory_order_relaxed); }

    // The runtime class registered for this object's dynamic C++ type.
    virtual Class* objectClass() const;
    const std::string& className() const;
    // Class name and address, as "<Name: 0x...>".
    virtual std::string description() const;
    virtual bool isEqual(const Object* other) const { return other == this; }
    virtual std::size_t hash() const;
    bool isKindOfClass(const Class* cls) const;
    bool respondsToSelector(Selector selector) const;
    // The method the runtime would run for selector sent to this object, or none.
    virtual std::shared_ptr<const Method> methodForSelector(Selector selector) const;
    std::shared_ptr<const MethodSignature> methodSignatureForSelector(Selector selector) const;

    // Key-value coding through accessor selectors: `key` reads, `setKey:` writes.
    virtual Ref<Object> valueForKey(const std::string& key);
    virtual void setValueForKey(Object* value, const std::string& key);

    // Key-value observing. Observers are not retained; they must be removed before they go.
    virtual void addObserver(Object* observer, const std::string& keyPath, unsigned options, void* context);
    virtual void removeObserver(Object* observer, const std::string& keyPath);
    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);
    // Called on an observer for each change it observes.
    virtual void observeValueForKeyPath(const std::string& keyPath, Object* object, Dictionary* change,
                                        void* context);

private:
    struct Observation;
    Observation* observation(bool create);

    mutable std::atomic<uint32_t> count_{1};
    mutable std::atomic<Class*> class_{nullptr};
    std::atomic<Observation*> observation_{nullptr};
};

// Autorelease scope: objects autoreleased on this thread while it is the innermost
// pool are released when it ends.
class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // False when no pool is in place on this thread (the object then leaks, with a log line).
    static bool add(Object* object);
    void drain();

private:
    struct Entries;
    std::unique_ptr<Entries> entries_;
    AutoreleasePool* outer_;
};

} // namespace lk
