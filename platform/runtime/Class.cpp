/*
 * Keeps a process-wide registry of runtime classes, indexed by name and by C++ type, and resolves
 * methods along the superclass chain. Looking up or defining a class first makes sure the
 * foundation classes are registered. One shared mutex guards both maps and also the method tables
 * and factory of each class, so look-ups can run side by side while changes run alone. Methods
 * leave as shared pointers and the factory is copied out, so neither runs under the lock.
 */
#include "platform/runtime/Class.h"

#include <mutex>
#include <shared_mutex>

namespace lk {

namespace {

struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<std::string, Class*> byName;
    std::unordered_map<std::type_index, Class*> byType;
};

// Classes and the registry live until the process ends, past static destruction.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

// Per thread, so that only the registering thread skips the wait; others block in call_once until
// the foundation classes are complete.
thread_local bool registeringFoundation = false;

// registerFoundationClasses calls define, which comes back here. Without the early return, the
// same thread would enter call_once again on a flag still in progress and deadlock.
void ensureFoundation() {
    static std::once_flag once;
    if (registeringFoundation) return;
    std::call_once(once, [] {
        registeringFoundation = true;
        registerFoundationClasses();
        registeringFoundation = false;
    });
}

} // namespace

Class::Class(std::string name, Class* superclass, std::function<Ref<Object>()> factory)
    : name_(std::move(name)), superclass_(superclass), factory_(std::move(factory)) {}

Class* Class::named(std::string_view name) {
    ensureFoundation();
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto found = r.byName.find(std::string(name));
    return found == r.byName.end() ? nullptr : found->second;
}

Class* Class::forType(std::type_index type) {
    ensureFoundation();
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto found = r.byType.find(type);
    return found == r.byType.end() ? nullptr : found->second;
}

Class* Class::define(const std::string& name, Class* superclass, std::type_index type,
                     std::function<Ref<Object>()> factory) {
    ensureFoundation();
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    auto found = r.byName.find(name);
    if (found != r.byName.end()) {
        // The superclass and factory passed in are ignored for a known name. emplace leaves an
        // existing entry for the type as it is, so forType keeps answering with the first class
        // registered for it.
        r.byType.emplace(type, found->second);
        return found->second;
    }
    auto* cls = new Class(name, superclass, std::move(factory));
    r.byName.emplace(name, cls);
    r.byType.emplace(type, cls);
    return cls;
}

bool Class::isSubclassOfClass(const Class* other) const {
    for (const Class* c = this; c; c = c->superclass_) {
        if (c == other) return true;
    }
    return false;
}

void Class::addInstanceMethod(Method method) {
    std::unique_lock lock(registry().mutex);
    // Copied before the move: the right side of the assignment below is evaluated first, so
    // reading method.selector in the index would read a moved-from object.
    Selector selector = method.selector;
    instanceMethods_[selector] = std::make_shared<const Method>(std::move(method));
}

void Class::addClassMethod(Method method) {
    std::unique_lock lock(registry().mutex);
    Selector selector = method.selector;
    classMethods_[selector] = std::make_shared<const Method>(std::move(method));
}

// The nearest definition wins, so a subclass overrides its superclass. The shared pointer keeps a
// method alive for a caller even if another thread replaces it in the table meanwhile.
std::shared_ptr<const Method> Class::find(MethodTable Class::*table, Selector selector) const {
    std::shared_lock lock(registry().mutex);
    for (const Class* c = this; c; c = c->superclass_) {
        const MethodTable& methods = c->*table;
        auto found = methods.find(selector);
        if (found != methods.end()) return found->second;
    }
    return nullptr;
}

std::shared_ptr<const Method> Class::instanceMethod(Selector selector) const {
    return find(&Class::instanceMethods_, selector);
}

std::shared_ptr<const Method> Class::classMethod(Selector selector) const {
    return find(&Class::classMethods_, selector);
}

void Class::setFactory(std::function<Ref<Object>()> factory) {
    std::unique_lock lock(registry().mutex);
    factory_ = std::move(factory);
}

// The factory is called after the lock is released, because it may itself use the registry and the
// mutex is not recursive. A superclass's factory is not consulted: an empty one here gives none.
Ref<Object> Class::createInstance() const {
    std::function<Ref<Object>()> factory;
    {
        std::shared_lock lock(registry().mutex);
        factory = factory_;
    }
    return factory ? factory() : nullptr;
}

} // namespace lk
