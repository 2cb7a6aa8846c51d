#pragma once
// Type-encoding strings of C++ types, fixed at compile time: "@" object, "#" class,
// ":" selector, "c" one-byte truth value or char, "i"/"I" 32-bit integers, "q"/"Q"
// 64-bit integers, "f", "d", "v" no value, "*" C text, "^v" other pointers, "{?}"
// structures.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/runtime/Ref.h"
#include "platform/runtime/Selector.h"

namespace lk {

class Object;
class Class;

template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type {};

// Types that travel as one object pointer in an invocation.
template <class T>
inline constexpr bool isObjectType = IsRef<T>::value || std::is_same_v<T, std::string> ||
                                     (std::is_pointer_v<T> &&
                                      std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>> &&
                                      !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, Class>);

template <class T> constexpr std::string_view encodingOf() {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<D>)
        return "v";
    else if constexpr (std::is_same_v<D, bool>)
        return "c";
    else if constexpr (std::is_same_v<D, char> || std::is_same_v<D, signed char>)
        return "c";
    else if constexpr (std::is_same_v<D, unsigned char>)
        return "C";
    else if constexpr (std::is_integral_v<D> && sizeof(D) == 2)
        return std::is_signed_v<D> ? "s" : "S";
    else if constexpr (std::is_integral_v<D> && sizeof(D) == 4)
        return std::is_signed_v<D> ? "i" : "I";
    else if constexpr (std::is_integral_v<D> && sizeof(D) == 8)
        return std::is_signed_v<D> ? "q" : "Q";
    else if constexpr (std::is_same_v<D, float>)
        return "f";
    else if constexpr (std::is_same_v<D, double>)
        return "d";
    else if constexpr (std::is_same_v<D, Selector>)
        return ":";
    else if constexpr (std::is_same_v<D, Class*> || std::is_same_v<D, const Class*>)
        return "#";
    else if constexpr (isObjectType<D>)
        return "@";
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return "*";
    else if constexpr (std::is_pointer_v<D>)
        return "^v";
    else
        return "{?}";
}

// Bytes an encoded value takes in an invocation's argument or return slot.
template <class T> constexpr std::size_t slotSizeOf() {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<D>)
        return 0;
    else if constexpr (isObjectType<D>)
        return sizeof(Object*);
    else if constexpr (std::is_same_v<D, bool>)
        return 1;
    else
        return sizeof(D);
}

} // namespace lk
