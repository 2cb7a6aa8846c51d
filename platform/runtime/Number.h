/*
 * Stores each number twice, as a double and as a 64-bit integer, next to its kind. The factories
 * fill both forms, and each accessor converts from one of them without looking at the kind.
 */
#pragma once
// A boxed number that remembers the kind it was made from (truth values included).
#include <cstdint>

#include "platform/runtime/Object.h"

namespace lk {

// The fields have no setters, so a number keeps its value and kind once made.
class Number : public Object {
public:
    enum class Kind { Bool, Int, UnsignedInt, Int64, Float, Double };

    Number() : Number(Kind::Int, 0.0, 0) {}
    static Ref<Number> withBool(bool value) { return make(Kind::Bool, value ? 1.0 : 0.0, value ? 1 : 0); }
    static Ref<Number> withInt(int32_t value) { return make(Kind::Int, value, value); }
    static Ref<Number> withUnsignedInt(uint32_t value) { return make(Kind::UnsignedInt, value, value); }
    static Ref<Number> withInt64(int64_t value) {
        // Beyond 2^53 the double may be rounded, while integer_ stays exact for int64Value().
        return make(Kind::Int64, static_cast<double>(value), value);
    }
    static Ref<Number> withFloat(float value) {
        return make(Kind::Float, value, static_cast<int64_t>(value));
    }
    static Ref<Number> withDouble(double value) {
        // The integer form drops the fraction: 2.9 gives int64Value() 2.
        return make(Kind::Double, value, static_cast<int64_t>(value));
    }

    Kind kind() const { return kind_; }
    bool isBool() const { return kind_ == Kind::Bool; }
    // Tests the double, so 0.5 is true although its intValue() is 0.
    bool boolValue() const { return real_ != 0.0; }
    int32_t intValue() const { return static_cast<int32_t>(integer_); }
    // Keeps the low 32 bits: withInt(-1) reads back as 4294967295.
    uint32_t unsignedIntValue() const { return static_cast<uint32_t>(integer_); }
    int64_t int64Value() const { return integer_; }
    float floatValue() const { return static_cast<float>(real_); }
    double doubleValue() const { return real_; }

    std::string description() const override;
    bool isEqual(const Object* other) const override;
    std::size_t hash() const override;

private:
    Number(Kind kind, double real, int64_t integer) : kind_(kind), real_(real), integer_(integer) {}
    // The constructor is private, so lk::make cannot call it. Adopting takes over the count of one
    // a new object starts with, where a plain Ref would retain it again.
    static Ref<Number> make(Kind kind, double real, int64_t integer) {
        return Ref<Number>::adopt(new Number(kind, real, integer));
    }

    Kind kind_;
    double real_;
    int64_t integer_;
};

} // namespace lk
