/*
 * Checks that an array view over a Lua list object turns zero-based host indices into Lua's
 * one-based ones and back. The script's list answers reads from its items but merely logs
 * insertions, removals and replacements, so the tests compare the log text with the calls they
 * expect. Since those writes change nothing, the list stays the same from one case to the next.
 */
#include "engine/bridge/LuaArray.h"

#include "tests/engine/bridge/BridgeTest.h"

namespace lk::test {
namespace {

// A Lua list object that logs the calls the host makes on it.
const char* const script = R"(
    calls = {}
    local function note(text) calls[#calls + 1] = text end
    List = {}
    function List.new(items)
        local list = {items = items}
        for i, item in ipairs(items) do list[i] = item end
        return setmetatable(list, {__index = List})
    end
    function List:count() return #self.items end
    function List:indexOfObject(o)
        note("indexOfObject")
        for i, item in ipairs(self.items) do if item == o then return i end end
        return 0
    end
    function List:addObjectAtIndex(o, i, key) note("add " .. tostring(o.name or o) .. " " .. i .. " " .. tostring(key)) end
    function List:removeObjectAtIndex(i) note("remove " .. i) end
    function List:setObjectForKey(o, i) note("set " .. tostring(o) .. " " .. i) end
    local function element(name) return {name = name, objectKey = "key-" .. name} end
    five = List.new({element("a"), element("b"), element("c"), element("d"), element("e")})
    empty = List.new({})
    plainList = {1, 2}
)";

class LuaArrayTest : public BridgeTest {
protected:
    void SetUp() override { state_ = makeState(script); }
    Ref<LuaObject> global(const std::string& name) {
        // The cast gives null when the global is absent or is not a Lua table object.
        return Ref<LuaObject>(dynamic_cast<LuaObject*>(state_->globalObject()->valueForKey(name).get()));
    }
    std::string calls() { return eval(state_, "table.concat(calls, '; ')"); }

    Ref<LKLuaState> state_;
};

TEST_F(LuaArrayTest, ReadsWithLuaIndices) {
    Ref<LuaObject> five = global("five");
    LuaArray array(five);
    EXPECT_EQ(array.count(), 5u);
    EXPECT_EQ(array.children(), &array);
    EXPECT_EQ(array.object(), five.get());
    Ref<Object> first = array.objectAtIndex(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(textOf(first->valueForKey("name")), "a");
    // Five elements end at host index 4, so index 5 gives null instead of an error.
    EXPECT_EQ(array.objectAtIndex(5), nullptr);
    EXPECT_EQ(array.indexOfObject(first), 0u);
    // The script's 0 for "not there" has to become NotFound; subtracting one from it would wrap
    // around.
    EXPECT_EQ(array.indexOfObject(String::make("absent")), NotFound);
    EXPECT_EQ(NotFound, 9223372036854775807u);

    Ref<LuaObject> plainList = global("plainList");
    LuaArray plain(plainList);
    EXPECT_EQ(plain.count(), 0u); // no count method
}

TEST_F(LuaArrayTest, WritesWithLuaIndices) {
    Ref<LuaObject> list = global("empty");
    LuaArray empty(list);
    // The count is 0, so appending goes to Lua index 1. The strings have no objectKey, hence the
    // nil key in the log.
    empty.addObject(String::make("x"));
    empty.insertObjectAtIndex(String::make("y"), 2);
    empty.removeObjectAtIndex(0);
    empty.replaceObjectAtIndexWithObject(1, String::make("z"));
    empty.removeLastObject(); // count is 0: nothing to remove
    EXPECT_EQ(calls(), "add x 1 nil; add y 3 nil; remove 1; set z 2");
}

TEST_F(LuaArrayTest, Moves) {
    struct Case {
        std::size_t from, to;
        const char* expected;
    };
    // The destination is counted before the removal, so it drops by one when it lies past the
    // source: 0 to 3 becomes host index 2, Lua index 3. Moves to 0 or to the same place need no
    // correction.
    const Case cases[] = {
        {0, 3, "remove 1; add a 3 key-a"},
        {3, 0, "remove 4; add d 1 key-d"},
        {2, 2, "remove 3; add c 3 key-c"},
    };
    for (const Case& c : cases) {
        state_->doString("calls = {}");
        Ref<LuaObject> list = global("five");
        LuaArray five(list);
        five.moveObjectAtIndex(c.from, c.to);
        EXPECT_EQ(calls(), c.expected) << c.from << " -> " << c.to;
    }
    state_->doString("calls = {}");
    Ref<LuaObject> list = global("five");
    LuaArray five(list);
    // The objects are looked up again before their own moves, since an earlier move may have
    // shifted them. The logged list never changes, so b is still found at 2 and d at 4.
    five.moveObjectsAtIndexes({1, 3}, 0);
    EXPECT_EQ(calls(), "indexOfObject; remove 2; add b 1 key-b; indexOfObject; remove 4; add d 1 key-d");
}

} // namespace
} // namespace lk::test
