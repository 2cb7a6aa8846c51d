/*
 * Formats, compares and hashes boxed numbers: text depends on the kind, while equality and hash
 * use only the double value.
 */
#include "platform/runtime/Number.h"

#include <cstdio>
#include <functional>

namespace lk {

std::string Number::description() const {
    char text[40];
    switch (kind_) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::UnsignedInt:
    case Kind::Int64:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(integer_));
        break;
    case Kind::Float:
        // Seven significant digits hide float rounding: 0.1f is held as 0.100000001490116 but
        // prints as 0.1.
        std::snprintf(text, sizeof text, "%.7g", real_);
        break;
    case Kind::Double:
        std::snprintf(text, sizeof text, "%.16g", real_);
        break;
    }
    return text;
}

bool Number::isEqual(const Object* other) const {
    auto* number = dynamic_cast<const Number*>(other);
    // Kinds are ignored, so withInt(1) equals withBool(true); hash() must keep using the same
    // field.
    return number && number->real_ == real_;
}

std::size_t Number::hash() const { return std::hash<double>()(real_); }

} // namespace lk
