#include <gtest/gtest.h>

extern "C" {
#include <lobject.h>
}

#include "tests/support/Engine.h"

namespace {

using lk::test::Engine;

const Table* tableAt(lua_State* L, const char* global) {
    lua_getglobal(L, global);
    const auto* t = static_cast<const Table*>(lua_topointer(L, -1));
    lua_pop(L, 1);
    return t;
}

TEST(TableExtensions, CreateTablePresizesAnEmptyTable) {
    Engine engine;
    ASSERT_TRUE(engine.run("t = createTable(10, 5) e = createTable(0, 0) n = createTable(-3, -1)"));
    EXPECT_EQ(engine.eval("#t .. ' ' .. tostring(next(t)) .. ' ' .. tostring(next(e))"), "0 nil nil");
    EXPECT_EQ(tableAt(engine.L(), "t")->sizearray, 10);
    EXPECT_EQ(1 << tableAt(engine.L(), "t")->lsizenode, 8);
    EXPECT_EQ(tableAt(engine.L(), "n")->sizearray, 0) << "negative sizes read as 0";
}

TEST(TableExtensions, CreateTableTCopiesTheLayoutNotTheContents) {
    Engine engine;
    ASSERT_TRUE(engine.run("src = {1, 2, 3, 4, a = 1, b = 2, c = 3} copy = createTableT(src)"
                           "plain = createTableT({}) odd = createTableT(42)"));
    EXPECT_EQ(engine.eval("tostring(next(copy)) .. ' ' .. #src .. ' ' .. src.c"), "nil 4 3");
    const Table* src = tableAt(engine.L(), "src");
    const Table* copy = tableAt(engine.L(), "copy");
    EXPECT_EQ(copy->sizearray, src->sizearray);
    EXPECT_EQ(copy->lsizenode, src->lsizenode);
    EXPECT_EQ(tableAt(engine.L(), "plain")->lsizenode, 0) << "an unused hash part has one slot";
    EXPECT_EQ(engine.eval("type(odd) .. ' ' .. tostring(next(odd))"), "table nil");
}

TEST(TableExtensions, TypeCodeNumbersLuaTypes) {
    Engine engine;
    ASSERT_TRUE(engine.run("co = coroutine.create(function() end)"));
    lua_pushlightuserdata(engine.L(), &engine);
    lua_setglobal(engine.L(), "light");
    EXPECT_EQ(
        engine.eval("table.concat({typeCode(nil), typeCode(true), typeCode(light), typeCode(1),"
                    "typeCode('x'), typeCode({}), typeCode(print), typeCode(io.stdout), typeCode(co)}, ' ')"),
        "0 1 2 3 4 5 6 7 8");
}

} // namespace
