/*
 * Wraps C++ functions as runtime methods, with the conversions chosen at compile time from their
 * parameter and return types. A ClassDef obtains its Class on construction, and each chained call
 * adds one method to it. Registration goes through makeMethod, which checks the selector against
 * the parameters and builds the signature. When the method is invoked, callWith reads the
 * arguments out of the invocation, calls the wrapped function and passes any result to
 * storeReturn. A superclass has to be registered before a class that names it as Base.
 */
#pragma once
// Declarative registration of a C++ class under a runtime name. Method signatures
// and their type encodings come from the C++ function types:
//
//     lk::ClassDef<LKDate>("LKDate")
//         .classMethod("getTimeAsFloat", &LKDate::getTimeAsFloat)
//         .classMethod("softFormatDate:", &LKDate::softFormatDate);
//
// Instance methods are member functions (const or not), functions taking the
// object first, or capture-less lambdas of either shape; class methods are plain
// functions or capture-less lambdas. Objects travel as T* or Ref<T> ("@", a
// mismatched object arrives as none), std::string as a string object ("@"),
// Class* as "#", bool as "c". Defining a name again adds methods to that class.
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "platform/runtime/Class.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/runtime/String.h"

namespace lk {

namespace detail {

// Reads one argument as a plain value. References and const are stripped, so a parameter declared
// const std::string& is read into a std::string of its own, which lives until the call is over.
template <class P> struct Argument {
    using Value = std::remove_cvref_t<P>;

    static Value read(const Invocation& invocation, std::size_t index) {
        const unsigned char* bytes = invocation.argumentBytes(index);
        if constexpr (isObjectType<Value>) {
            Object* object;
            // Copied bytewise because the slot is raw storage, with no promise of alignment or of
            // an Object* living there.
            std::memcpy(&object, bytes, sizeof object);
            if constexpr (std::is_same_v<Value, std::string>) {
                return textOf(object);
            } else if constexpr (IsRef<Value>::value) {
                using T = typename Value::element_type;
                return Value(dynamic_cast<T*>(object));
            } else {
                using T = std::remove_cv_t<std::remove_pointer_t<Value>>;
                return dynamic_cast<T*>(object);
            }
        } else if constexpr (std::is_same_v<Value, bool>) {
            // A nonzero first byte counts as true, so 2 reads as true; copying 2 straight into a
            // bool would be undefined behaviour.
            return bytes[0] != 0;
        } else {
            static_assert(std::is_trivially_copyable_v<Value> && sizeof(Value) <= Invocation::slotSize,
                          "argument type cannot travel in an invocation");
            Value value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
    }
};

// The wrappers return this instead of R, so a function returning a reference yields a copy that
// stays valid after the call. void is kept as it is.
template <class R> using Result = std::conditional_t<std::is_void_v<R>, void, std::remove_cvref_t<R>>;

// The order of the branches matters: objects, strings and bool are picked out before the last
// branch, which copies raw bytes and accepts trivially copyable types that fit one slot. Strings
// become new String objects, and Ref results are handed over as owned objects.
template <class V> void storeReturn(Invocation& invocation, V value) {
    if constexpr (IsRef<V>::value) {
        invocation.setReturnedObject(Ref<Object>(std::move(value)));
    } else if constexpr (std::is_same_v<V, std::string>) {
        invocation.setReturnedObject(String::make(std::move(value)));
    } else if constexpr (std::is_pointer_v<V> &&
                         std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<V>>>) {
        // Borrowed: the receiver keeps it alive (or it is a new object the caller owns).
        Object* object = const_cast<std::remove_cv_t<std::remove_pointer_t<V>>*>(value);
        invocation.setReturnBytes(&object, sizeof object);
    } else if constexpr (std::is_same_v<V, bool>) {
        unsigned char truth = value ? 1 : 0;
        invocation.setReturnBytes(&truth, 1);
    } else {
        static_assert(std::is_trivially_copyable_v<V> && sizeof(V) <= Invocation::slotSize,
                      "return type cannot travel in an invocation");
        invocation.setReturnBytes(&value, sizeof value);
    }
}

// Declared arguments start at index 2, after the places of the receiver and the selector. For
// setValue:forKey: the value is read from index 2 and the key from index 3.
template <class R, class... A, class Call, std::size_t... I>
void callWith(const Call& call, Object* receiver, Invocation& invocation, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        call(receiver, Argument<A>::read(invocation, I + 2)...);
    } else {
        storeReturn(invocation, call(receiver, Argument<A>::read(invocation, I + 2)...));
    }
}

} // namespace detail

// A method whose implementation is call(receiver, arguments...) -> result.
template <class R, class... A, class Call>
Method makeMethod(std::string_view name, bool classMethod, Call call) {
    Selector selector = Selector::named(name);
    // A holds the parameters without the receiver, so isEqual: needs one and init none. A mismatch
    // is reported at registration, before an invocation could read a slot that its selector does
    // not provide.
    if (selector.argumentCount() != sizeof...(A)) {
        programmingError("selector " + std::string(name) + " does not take " + std::to_string(sizeof...(A)) +
                         " arguments");
    }
    auto signature = std::make_shared<const MethodSignature>(MethodSignature::of<R, A...>(classMethod));
    // The callable is captured by value, so the method does not depend on the ClassDef that
    // registered it.
    return Method{selector, std::move(signature), [call](Object* receiver, Invocation& invocation) {
                      detail::callWith<R, A...>(call, receiver, invocation, std::index_sequence_for<A...>{});
                  }};
}

template <class T, class Base = Object> class ClassDef {
    static_assert(std::is_base_of_v<Object, T> && std::is_base_of_v<Base, T>);

public:
    explicit ClassDef(const std::string& name) {
        Class* superclass = nullptr;
        // T equals Base only for Object itself, given the default Base, and that makes the root
        // class with no superclass. Another class without an explicit Base gets the class
        // registered for Object.
        if constexpr (!std::is_same_v<T, Base>) {
            superclass = Class::forType(typeid(Base));
            if (!superclass) programmingError("the superclass of " + name + " is not registered");
        }
        std::function<Ref<Object>()> factory;
        // Abstract types and types without a default constructor leave the factory empty, so
        // createInstance returns none unless factory() supplies one.
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            factory = [] { return Ref<Object>(lk::make<T>()); };
        }
        class_ = Class::define(name, superclass, typeid(T), std::move(factory));
    }

    Class* cls() const { return class_; }

    // How alloc makes an instance; an empty function makes the class impossible to alloc.
    ClassDef& factory(std::function<Ref<Object>()> make) {
        class_->setFactory(std::move(make));
        return *this;
    }

    // C is the class that declares the member, which may be a base of T: &MutableArray::count has
    // C = Array. The const overload below is needed because const is part of a member function
    // pointer's type.
    template <class R, class C, class... A> ClassDef& method(std::string_view name, R (C::*fn)(A...)) {
        return addMember<R, C, A...>(name, fn);
    }
    template <class R, class C, class... A> ClassDef& method(std::string_view name, R (C::*fn)(A...) const) {
        return addMember<R, C, A...>(name, fn);
    }
    // Self may be T or one of its bases, so a function written for a base class can be registered
    // on a derived one.
    template <class R, class Self, class... A> ClassDef& method(std::string_view name, R (*fn)(Self*, A...)) {
        static_assert(std::is_base_of_v<std::remove_cv_t<Self>, T>);
        class_->addInstanceMethod(makeMethod<R, A...>(
            name, false,
            [fn](Object* receiver, typename detail::Argument<A>::Value... args) -> detail::Result<R> {
                auto* self = dynamic_cast<Self*>(receiver);
                // A receiver of the wrong type does not reach the function; the caller gets an
                // empty result, such as 0, false or a null pointer.
                if (!self) return detail::Result<R>();
                return fn(self, std::move(args)...);
            }));
        return *this;
    }
    template <class F>
    requires std::is_class_v<F> ClassDef& method(std::string_view name, F lambda) {
        // The unary plus turns a capture-less lambda into a function pointer. Template deduction
        // does not apply that conversion itself, so without it R, Self and A could not be deduced.
        // The constraint keeps function pointers out of this overload, which would otherwise call
        // itself.
        return method(name, +lambda);
    }

    template <class R, class... A> ClassDef& classMethod(std::string_view name, R (*fn)(A...)) {
        // The receiving class is dropped here, so the function cannot tell whether the message
        // went to this class or to a subclass; classMethodWithReceiver is for those that must.
        class_->addClassMethod(makeMethod<R, A...>(
            name, true, [fn](Object*, typename detail::Argument<A>::Value... args) -> detail::Result<R> {
                return fn(std::move(args)...);
            }));
        return *this;
    }
    template <class F>
    requires std::is_class_v<F> ClassDef& classMethod(std::string_view name, F lambda) {
        return classMethod(name, +lambda);
    }
    // A class method that is told which class received it (so that subclasses inherit it properly).
    template <class R, class... A>
    ClassDef& classMethodWithReceiver(std::string_view name, R (*fn)(Class*, A...)) {
        class_->addClassMethod(makeMethod<R, A...>(
            name, true,
            [fn](Object* receiver, typename detail::Argument<A>::Value... args) -> detail::Result<R> {
                // The static_cast relies on the rule in Method that a class method's receiver is a
                // Class; nothing checks it here.
                return fn(static_cast<Class*>(receiver), std::move(args)...);
            }));
        return *this;
    }

private:
    // R, C and A are given explicitly and F is deduced, which lets const and non-const member
    // pointers share this body.
    template <class R, class C, class... A, class F> ClassDef& addMember(std::string_view name, F fn) {
        static_assert(std::is_base_of_v<C, T>);
        class_->addInstanceMethod(makeMethod<R, A...>(
            name, false,
            [fn](Object* receiver, typename detail::Argument<A>::Value... args) -> detail::Result<R> {
                // Cast to T rather than C: even for a member inherited from a base, the receiver
                // has to be an instance of the class being defined.
                auto* self = dynamic_cast<T*>(receiver);
                if (!self) return detail::Result<R>();
                return (self->*fn)(std::move(args)...);
            }));
        return *this;
    }

    Class* class_;
};

} // namespace lk
