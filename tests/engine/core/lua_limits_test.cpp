// Calls at the edges of Lua's integer range and of its string handling, which
// must behave the same in the release and the sanitizer builds, on either heap.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Engine.h"

namespace {

using lk::test::Engine;

struct LuaCase {
    const char* code; // a chunk that returns one value
    const char* result;
};

void expectResults(Engine& engine, const LuaCase* begin, const LuaCase* end) {
    for (const LuaCase* c = begin; c != end; ++c) {
        EXPECT_EQ(engine.eval("(function() " + std::string(c->code) + " end)()"), c->result) << c->code;
    }
}

// As a float, any index from 2^31 - 64 up is 2^31, which becomes the integer
// -2^31: the count of an unpack over such a range overflows.
TEST(LuaLimits, UnpackNearTheIntegerLimitsRaisesInsteadOfCrashing) {
    const LuaCase cases[] = {
        {"return select(2, pcall(unpack, {}, 2^31 - 1, 0))", "too many results to unpack"},
        {"return select(2, pcall(unpack, {}, 2^31 - 64, 2))", "too many results to unpack"},
        {"return select(2, pcall(unpack, {}, -2^31, 2^31 - 200))", "too many results to unpack"},
        {"return select(2, pcall(unpack, {}, 1, 1e8))", "too many results to unpack"},
        {"return select('#', unpack({}, 0, 2^31 - 1))", "0"},
        {"return select('#', unpack({}, 2^31 - 1, 2^31 - 1))", "1"},
        {"return table.concat({unpack({'a', 'b', 'c'}, 2)}, ',')", "b,c"},
    };
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag == 1 ? "pool heap" : "system heap");
        Engine engine("", flag);
        expectResults(engine, std::begin(cases), std::end(cases));
    }
}

TEST(LuaLimits, KeysAtTheIntegerLimitsAreOrdinaryKeys) {
    const LuaCase cases[] = {
        {"local t = {} t[-2^31] = 'low' return t[-2^31]", "low"},
        {"local t = {1, 2, 3} t[-2^31] = 'low' t[2^31] = 'high' return t[-2^31] .. t[2^31] .. #t",
         "lowhigh3"},
        {"local t = {} rawset(t, -2^31, 1) return rawget(t, -2^31 + 256)", "nil"},
        {"local t = {} t[-2^31] = 1 t[-2^31] = nil return next(t)", "nil"},
        // Numbers no integer holds: looking them up converts them to an integer first.
        {"local t = {} t[1/0] = 'inf' t[-1/0] = '-inf' t[1e30] = 'big' return t[1/0] .. t[-1/0] .. t[1e30]",
         "inf-infbig"},
        {"local t = {1} return tostring(t[1/0]) .. tostring(t[0/0])", "nilnil"},
        {"return #string.rep('x', 1/0) .. #string.rep('x', 0/0)", "00"},
        {"return string.format('%d', 1e30) == string.format('%d', -1e30)", "true"},
    };
    Engine engine;
    expectResults(engine, std::begin(cases), std::end(cases));
}

TEST(LuaLimits, ReadingAtTheEndOfAFileGivesNilOrEmpty) {
    Engine engine;
    std::string empty = engine.dir().write("empty.txt", "");
    std::string one = engine.dir().write("one.txt", "x");
    const std::string open = "local f = io.open('" + empty + "') ";
    const std::string openOne = "local f = io.open('" + one + "') f:read(1) ";
    const std::string cases[][2] = {
        {open + "return f:read(0)", "nil"},
        {open + "return f:read('*l')", "nil"},
        {open + "return f:read('*n')", "nil"},
        {open + "return f:read('*a') == ''", "true"},
        {open + "return f:read(5)", "nil"},
        {openOne + "return f:read(0)", "nil"},
        {"local f = io.open('" + one + "') return f:read(0) == ''", "true"},
        {"io.input('" + empty + "') return io.read(0)", "nil"},
        {"local n = 0 for line in io.lines('" + empty + "') do n = n + 1 end return n", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.eval("(function() " + c[0] + " end)()"), c[1]) << c[0];
    }
}

} // namespace
