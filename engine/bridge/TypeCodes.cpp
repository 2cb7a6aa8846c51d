/*
 * Moves numbers between Lua and an invocation by the first letter of the type code, for arguments
 * and for the return value. Codes other than the four numeric ones are declined, so callers can
 * handle them.
 */
#include "engine/bridge/TypeCodes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Casting NaN or an out-of-range value to an integer is undefined in C++, so those cases are
// settled first. Otherwise the fraction is cut: -3.9 gives -3.
int64_t truncated(lua_Number value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18f) return INT64_MAX;
    if (value <= -9.2e18f) return INT64_MIN;
    return static_cast<int64_t>(value);
}

template <class T> void set(lk::Invocation& invocation, T value, std::size_t index) {
    invocation.setArgument(&value, index);
}

} // namespace

bool LKSetNumericArgument(lua_State* L, int position, lk::Invocation& invocation, std::size_t index) {
    lua_Number number = lua_tonumber(L, position);
    switch (invocation.methodSignature().argumentTypeAtIndex(index)[0]) {
    case 'i':
        set(invocation, static_cast<int32_t>(truncated(number)), index);
        return true;
    // Narrowing keeps the low 32 bits, so -1 arrives as 4294967295.
    case 'I':
        set(invocation, static_cast<uint32_t>(truncated(number)), index);
        return true;
    case 'd':
        set(invocation, static_cast<double>(number), index);
        return true;
    case 'f':
        set(invocation, static_cast<float>(number), index);
        return true;
    default:
        return false;
    }
}

int LKPushNumericResult(lua_State* L, const lk::Invocation& invocation) {
    unsigned char bytes[lk::Invocation::slotSize] = {};
    invocation.getReturnValue(bytes);
    // The argument only selects the type: that many bytes are copied from the slot, which avoids a
    // misaligned read.
    auto as = [&bytes](auto value) {
        std::memcpy(&value, bytes, sizeof value);
        return static_cast<lua_Number>(value);
    };
    switch (invocation.methodSignature().methodReturnType()[0]) {
    case 'i':
        lua_pushnumber(L, as(int32_t()));
        return 1;
    case 'I':
        lua_pushnumber(L, as(uint32_t()));
        return 1;
    case 'd':
        lua_pushnumber(L, as(double()));
        return 1;
    case 'f':
        lua_pushnumber(L, as(float()));
        return 1;
    default:
        return 0;
    }
}
