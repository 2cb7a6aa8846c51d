/*
 * Checks how Lua calls reach C++ methods through a table of named actions kept for a Lua state. A
 * test registers Calculator's selectors under names, calls them from a script through
 * callbacks.callExternalFunction, and compares the number and text of the results. The fixture
 * fetches the table after making the state and destroys it while that state is still open.
 */
#include "engine/bridge/LKExternalFunctionTable.h"

#include "platform/runtime/ClassDef.h"
#include "tests/engine/bridge/BridgeTest.h"

namespace lk::test {
namespace {

class Calculator : public Object {
public:
    float scale(void* context, float value) {
        lastContext = context;
        return value * 2;
    }
    // The class name in the result shows which object type the bridge made of the Lua argument,
    // and "none" shows that it passed null.
    Ref<String> describe(void*, Object* value) {
        if (!value) return String::make("none");
        return String::make(value->className() + ":" + textOf(value));
    }
    // Both casts drop the fraction, so the sum depends on what the bridge has already converted:
    // 1.9 arrives as 1, while 3.5 arrives whole and is cut to 3 here.
    int32_t sum(void*, int32_t a, uint32_t b, double c) { return a + static_cast<int32_t>(b) + static_cast<int32_t>(c); }
    Ref<Array> array(void*) { return Array::of(String::make("x")); }
    Ref<Object> number(void*) { return Number::withDouble(0.5); }
    void nothing(void*) {}
    int32_t one(void*) { return 1; }
    int32_t two(void*) { return 2; }

    void* lastContext = nullptr;
};

class ExternalFunctionTest : public BridgeTest {
protected:
    static void SetUpTestSuite() {
        // This override hides the base version, so Probe is registered only if it is called here.
        BridgeTest::SetUpTestSuite();
        ClassDef<Calculator>("Calculator")
            .method("scale:value:", &Calculator::scale)
            .method("describe:value:", &Calculator::describe)
            .method("sum:a:b:c:", &Calculator::sum)
            .method("array:", &Calculator::array)
            .method("number:", &Calculator::number)
            .method("nothing:", &Calculator::nothing)
            .method("one:", &Calculator::one)
            .method("two:", &Calculator::two);
    }
    void SetUp() override {
        state_ = makeState("");
        table_ = LKExternalFunctionTable::externalFunctionTableForState(state_->state());
        calculator_ = make<Calculator>();
    }
    void TearDown() override { LKExternalFunctionTable::destroyExternalFunctionTableForState(state_->state()); }
    // Returns the result count and the first result as text. The named function runs twice, so it
    // must not depend on being called once. The count separates a void method, "0 nil", from one
    // whose result became nil, "1 nil".
    std::string call(const std::string& arguments) {
        return eval(state_, "select('#', callbacks.callExternalFunction(" + arguments + ")) .. ' ' .. "
                            "tostring((callbacks.callExternalFunction(" + arguments + ")))");
    }

    Ref<LKLuaState> state_;
    LKExternalFunctionTable* table_ = nullptr;
    Ref<Calculator> calculator_;
    int context_ = 0;
};

TEST_F(ExternalFunctionTest, UnregisteredNamesReturnNothing) {
    CapturedOutput err = captureStderr();
    EXPECT_EQ(call("'missing', 1, 2"), "0 nil");
    // A name that is not a string is treated like an unknown one: no result and no message.
    EXPECT_EQ(call("{}, 1"), "0 nil");
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(LKExternalFunctionTable::externalFunctionTableForState(state_->state()), table_);
}

TEST_F(ExternalFunctionTest, ArgumentsAndResultsConvert) {
    // The entry with a null name ends the list, so "ignored" after it is never registered and
    // calling it returns nothing.
    table_->registerTarget(calculator_, &context_,
                           {{"scale", "scale:value:"},
                            {"describe", "describe:value:"},
                            {"sum", "sum:a:b:c:"},
                            {"array", "array:"},
                            {"number", "number:"},
                            {"nothing", "nothing:"},
                            {nullptr, "one:"},
                            {"ignored", "one:"}});
    struct Case {
        const char* arguments;
        const char* expected;
    };
    // A plain table and a class both reach an object parameter as null, and an Array result comes
    // back as nil though it still counts as one result. For sum, 1 + 2 + 3 gives 6.
    const Case cases[] = {
        {"'scale', 1.25", "1 2.5"},
        {"'describe', 'text'", "1 NSString:text"},
        {"'describe', 3", "1 NSNumber:3"},
        {"'describe', {}", "1 none"},
        {"'describe', luaObjc.class('NSArray')", "1 none"},
        {"'sum', 1.9, 2, 3.5", "1 6"},
        {"'array'", "1 nil"},
        {"'number'", "1 0.5"},
        {"'nothing'", "0 nil"},
        {"'ignored'", "0 nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.arguments), c.expected) << c.arguments;
    // The pointer given at registration arrives as the first argument, ahead of the ones from Lua.
    EXPECT_EQ(calculator_->lastContext, &context_);
}

TEST_F(ExternalFunctionTest, RegisteringAgainReplaces) {
    table_->registerTarget(calculator_, nullptr, "one:", "pick");
    EXPECT_EQ(call("'pick'"), "1 1");
    table_->registerTarget(calculator_, nullptr, "two:", "pick");
    EXPECT_EQ(call("'pick'"), "1 2");
}

TEST_F(ExternalFunctionTest, CoroutinesShareTheirStatesTable) {
    table_->registerTarget(calculator_, nullptr, "two:", "pick");
    // A coroutine has its own lua_State but must find the table registered for the main one. The
    // select skips the success flag that resume returns first.
    EXPECT_EQ(eval(state_, "select(2, coroutine.resume(coroutine.create(function()"
                           " return callbacks.callExternalFunction('pick') end)))"),
              "2");
}

TEST_F(ExternalFunctionTest, TargetsStayRetainedByTheirActions) {
    // The count is compared with a starting value because the fixture holds a reference too.
    uint32_t before = calculator_->retainCount();
    table_->registerTarget(calculator_, nullptr, "one:", "a");
    EXPECT_EQ(calculator_->retainCount(), before + 1);
    LKExternalFunctionTable::destroyExternalFunctionTableForState(state_->state());
    EXPECT_EQ(calculator_->retainCount(), before);
    // The old pointer died with its table. Fetching again gives an empty table, in which "a" is
    // unknown, and leaves TearDown one to destroy.
    table_ = LKExternalFunctionTable::externalFunctionTableForState(state_->state());
    EXPECT_EQ(call("'a'"), "0 nil");
}

} // namespace
} // namespace lk::test
