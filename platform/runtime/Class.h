#pragma once
// Runtime classes: looked up by name, with a superclass and tables of instance
// and class methods. Classes live for the whole process.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "platform/runtime/MethodSignature.h"
#include "platform/runtime/Object.h"

namespace lk {

class Invocation;

struct Method {
    Selector selector;
    std::shared_ptr<const MethodSignature> signature;
    // Reads its arguments from the invocation and stores its result there. The
    // receiver is the object, or the Class for a class method.
    std::function<void(Object* receiver, Invocation& invocation)> implementation;
};

class Class : public Object {
public:
    // The class registered under name, or none.
    static Class* named(std::string_view name);
    // The class registered for a C++ type, or none.
    static Class* forType(std::type_index type);
    // Registers a class, or returns the one already registered under name (so that
    // a second definition adds methods to it). factory may be empty.
    static Class* define(const std::string& name, Class* superclass, std::type_index type,
                         std::function<Ref<Object>()> factory);

    const std::string& name() const { return name_; }
    Class* superclass() const { return superclass_; }
    bool isSubclassOfClass(const Class* other) const;

    // A method added under a selector that already has one replaces it.
    void addInstanceMethod(Method method);
    void addClassMethod(Method method);
    std::shared_ptr<const Method> instanceMethod(Selector selector) const;
    std::shared_ptr<const Method> classMethod(Selector selector) const;
    bool instancesRespondToSelector(Selector selector) const { return instanceMethod(selector) != nullptr; }

    void setFactory(std::function<Ref<Object>()> factory);
    // A new instance (alloc), or none for a class that cannot be made from nothing.
    Ref<Object> createInstance() const;

    Class* objectClass() const override { return const_cast<Class*>(this); }
    std::string description() const override { return name_; }
    // A class answers its class methods.
    std::shared_ptr<const Method> methodForSelector(Selector selector) const override {
        return classMethod(selector);
    }

private:
    using MethodTable = std::unordered_map<Selector, std::shared_ptr<const Method>, SelectorHash>;

    Class(std::string name, Class* superclass, std::function<Ref<Object>()> factory);
    std::shared_ptr<const Method> find(MethodTable Class::*table, Selector selector) const;

    std::string name_;
    Class* superclass_;
    std::function<Ref<Object>()> factory_;
    MethodTable instanceMethods_;
    MethodTable classMethods_;
};

// Registers the platform's own classes (root object, strings, numbers, collections, ...).
// Runs once, on the first look-up or definition of any class.
void registerFoundationClasses();

} // namespace lk
