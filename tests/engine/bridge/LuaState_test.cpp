#include "engine/bridge/LuaState.h"

#include "engine/bridge/luaObjc.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/threading/RunLoop.h"
#include "tests/engine/bridge/BridgeTest.h"

namespace lk::test {
namespace {

class LuaStateTest : public BridgeTest {
protected:
    void SetUp() override {
        state_ = makeState(R"(
            function concat(a, b) return b .. a end
            function nothing() end
            function giveFunction() return print end
            function identity(x) return x end
            function typeOf(x) return type(x) end
            function proxyField(x) return type(x.luaObjc__object) end
            function makeTable() return {answer = 42} end
            function fail() error("raw failure") end
            counter = {n = 0}
            function counter:add(k) self.n = self.n + k; return self.n end
            Animal = {}
            function Animal:new() local o = {kind = "animal"}; setmetatable(o, {__index = self}); return o end
        )");
    }
    Ref<Object> call(const std::string& name, Ref<Array> args) {
        return state_->callSimpleFunction(name, args);
    }

    Ref<LKLuaState> state_;
};

TEST_F(LuaStateTest, CallFunctionConvertsArgumentsAndResult) {
    // concat joins its arguments in reverse, so "a1" shows both that the order was kept (a is 1, b
    // is "a") and that the whole number 1 turns into text without a decimal part.
    Ref<Array> result = state_->callFunction("concat", Array::of(Number::withInt(1), String::make("a")));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->count(), 1u);
    EXPECT_EQ(textOf(result->objectAtIndex(0)), "a1");

    // A function that returns no value still yields one element, the null object. A result with no
    // host form, such as the function from giveFunction, is dropped instead and leaves the array
    // empty.
    result = state_->callFunction("nothing", nullptr);
    ASSERT_EQ(result->count(), 1u);
    EXPECT_TRUE(isNull(result->objectAtIndex(0)));
    EXPECT_EQ(state_->callFunction("giveFunction", nullptr)->count(), 0u);
}

TEST_F(LuaStateTest, HostValuesInLua) {
    EXPECT_EQ(textOf(call("typeOf", Array::of(Number::withBool(true)))), "number");
    EXPECT_EQ(dynamic_cast<Number*>(call("identity", Array::of(Number::withBool(true))).get())->floatValue(),
              1.0f);
    EXPECT_EQ(textOf(call("identity", Array::of(make<AttributedString>("plain")))), "plain");
    EXPECT_EQ(textOf(call("typeOf", Array::of(Null::null()))), "nil");

    auto array = Array::of(String::make("x"));
    EXPECT_EQ(textOf(call("proxyField", Array::of(array))), "userdata");
    EXPECT_EQ(call("identity", Array::of(array)).get(), array.get());
}

TEST_F(LuaStateTest, LuaValuesOnTheHost) {
    Ref<Object> table = call("makeTable", nullptr);
    auto* object = dynamic_cast<LuaObject*>(table.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(textOf(object->valueForKey("answer")), "42");

    // A host false passed through Lua must come back as a Number and not as null. The next step
    // takes the other direction: a false made in Lua keeps its boolean nature on the host.
    Ref<Number> truth(dynamic_cast<Number*>(call("identity", Array::of(Number::withBool(false))).get()));
    ASSERT_TRUE(truth);
    state_->doString("function falseValue() return false end");
    Ref<Number> falseNumber(dynamic_cast<Number*>(call("falseValue", nullptr).get()));
    ASSERT_TRUE(falseNumber);
    EXPECT_TRUE(falseNumber->isBool());
    EXPECT_FALSE(falseNumber->boolValue());
    // Invalid UTF-8 converts to none, which the result array drops.
    state_->doString("function badText() return '\\255\\254' end");
    EXPECT_EQ(state_->callFunction("badText", nullptr)->count(), 0u);
}

TEST_F(LuaStateTest, CallMethodPassesTheObjectFirst) {
    // The global counter is passed as self, so n goes from 0 to 5. Reading counter.n afterwards
    // proves that the global table itself was changed.
    Ref<Object> n = state_->callSimpleMethodOfObject("add", "counter", Array::of(Number::withInt(5)));
    EXPECT_EQ(textOf(n), "5");
    EXPECT_EQ(eval(state_, "counter.n"), "5");
}

TEST_F(LuaStateTest, FailingCallsLogTwoLinesThenATracebackWithoutStackTrace) {
    struct Case {
        const char* stackTrace;
        const char* secondLine;
        int lines; // the two lines, then the traceback's heading and its two levels
    };
    const Case cases[] = {
        {"", "raw failure\n", 5},
        {"function stackTrace() return 'fixed trace' end", "fixed trace\n", 2},
    };
    for (const Case& c : cases) {
        state_->doString(std::string("stackTrace = nil ") + c.stackTrace);
        uint64_t errorsBefore = LK_ReportedErrorCount();
        CapturedOutput err = captureStderr();
        Ref<Array> result = state_->callFunction("fail", nullptr);
        std::string text = err.text();
        EXPECT_FALSE(result);
        EXPECT_EQ(countOf(text, "\n"), c.lines) << text;
        EXPECT_EQ(countOf(text, "stack traceback:\n\t[C]: in function 'error'\n\t" +
                                    dir_.pathOf("engine.lua") + ":9:"),
                  c.lines > 2 ? 1 : 0)
            << text;
        EXPECT_NE(text.find("Lua Error: " + dir_.pathOf("engine.lua") + ":9: raw failure"), std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("] Error: ") +
                            (c.stackTrace[0] ? "" : dir_.pathOf("engine.lua") + ":9: ") + c.secondLine),
                  std::string::npos)
            << text;
        EXPECT_EQ(LK_ReportedErrorCount(), errorsBefore + 1);
        // Still usable afterwards.
        EXPECT_EQ(textOf(call("identity", Array::of(String::make("ok")))), "ok");
    }
}

// Four ways to name something that cannot be called: an unknown function, an object that is a
// number, an object that is nil and an unknown method. Each returns null and logs its own pair of
// lines, hence 4 and 4.
TEST_F(LuaStateTest, MissingFunctionsAndNonTableObjectsAreLuaErrorsOfTheCall) {
    state_->doString("notATable = 5");
    CapturedOutput err = captureStderr();
    EXPECT_FALSE(state_->callFunction("missing", nullptr));
    EXPECT_FALSE(state_->callMethodOfObject("add", "notATable", nullptr));
    EXPECT_FALSE(state_->callMethodOfObject("add", "noSuchGlobal", nullptr));
    EXPECT_FALSE(state_->callMethodOfObject("noSuchMethod", "counter", nullptr));
    std::string text = err.text();
    EXPECT_EQ(countOf(text, "Lua Error: "), 4) << text;
    EXPECT_EQ(countOf(text, "] Error: "), 4) << text;
    EXPECT_NE(text.find("attempt to index a number value"), std::string::npos);
}

TEST_F(LuaStateTest, GetMemberOfANonTableReportsAndPushesNil) {
    state_->getGlobal("concat");
    CapturedOutput err = captureStderr();
    state_->getMember("field");
    std::string text = err.text();
    // The function pushed by getGlobal stays at index 1 and a nil is pushed above it. The stack
    // thus grows by one just as for a member that exists, and callers can pop the same amount
    // either way.
    EXPECT_EQ(state_->getTop(), 2);
    EXPECT_EQ(state_->luaType(), LUA_TNIL);
    EXPECT_NE(text.find("Lua Error: attempt to index a function value"), std::string::npos) << text;
    state_->setTop(0);
}

TEST_F(LuaStateTest, EvaluationAndSyntaxChecks) {
    EXPECT_EQ(state_->evaluateExpression("1+1"), "2");
    EXPECT_EQ(state_->evaluateExpression("nil"), "nil");
    // Numbers are turned into text with six significant digits, so 1/3 is cut to 0.333333.
    EXPECT_EQ(state_->evaluateExpression("1/3"), "0.333333");
    {
        CapturedOutput err = captureStderr();
        // A failed evaluation leaves __result untouched, so the text of the previous expression
        // comes back. The expected value depends on 1/3 having been evaluated just before.
        EXPECT_EQ(state_->evaluateExpression("+"), "0.333333"); // what __result held before
        EXPECT_NE(err.text().find("Error: "), std::string::npos);
    }
    EXPECT_FALSE(state_->syntaxCheck("x ="));
    // The check compiles the source without running it, which is why y is still nil on the next
    // evaluation.
    EXPECT_TRUE(state_->syntaxCheck("y = 1"));
    EXPECT_EQ(state_->evaluateExpression("y"), "nil");
}

TEST_F(LuaStateTest, DoStringAndDoFile) {
    state_->doString("fromString = 'yes'");
    EXPECT_EQ(eval(state_, "fromString"), "yes");
    state_->doFile(dir_.write("extra.lua", "fromFile = 7"));
    EXPECT_EQ(eval(state_, "fromFile"), "7");
    // Running source and files must leave nothing on the stack, since later calls address it by
    // index.
    EXPECT_EQ(state_->getTop(), 0);
    CapturedOutput err = captureStderr();
    state_->doFile(dir_.pathOf("absent.lua"));
    state_->doString("this is not lua");
    EXPECT_EQ(countOf(err.text(), "] Error: "), 2);
}

TEST_F(LuaStateTest, StackPrimitivesAndReferences) {
    // The table at index 1 is the target of the calls that follow. hasMethod, setMemberValue and
    // setMemberAtIndex leave it in place, while getMember and getMemberAtIndex push a value above
    // it that has to be popped again.
    state_->getGlobal("counter");
    EXPECT_TRUE(state_->hasMethod("add"));
    // n exists but holds a number, and only a function counts as a method.
    EXPECT_FALSE(state_->hasMethod("n"));
    state_->setMemberValue(String::make("v"), String::make("k"));
    state_->setMemberAtIndex(Number::withInt(9), 1);
    state_->getMember("k");
    EXPECT_EQ(textOf(state_->getStackItem(-1)), "v");
    state_->popStack(1);
    state_->getMemberAtIndex(1);
    EXPECT_EQ(textOf(state_->popStack(1)->objectAtIndex(0)), "9");
    // Making a reference takes the table off the stack, so the top falls from 1 to 0. dereference
    // pushes it back, and equal then compares it with the global pushed after it.
    int reference = state_->makeReference();
    EXPECT_EQ(state_->getTop(), 0);
    state_->dereference(reference);
    state_->getGlobal("counter");
    EXPECT_TRUE(state_->equal());
    state_->setTop(0);
    state_->freeReference(reference);

    lua_pushnumber(state_->state(), 1);
    CapturedOutput err = captureStderr();
    EXPECT_FALSE(state_->hasMethod("x"));
    state_->logStack();
    std::string text = err.text();
    EXPECT_NE(text.find("Warning: hasMethod called, but stack top object is not a table"), std::string::npos);
    EXPECT_NE(text.find("Lua Stack:"), std::string::npos);
    EXPECT_NE(text.find("1\tnumber\t1.000000"), std::string::npos) << text;
    state_->setTop(0);
    EXPECT_THROW(state_->getMember(""), ProgrammingError);
    EXPECT_GT(state_->totalMemoryAllocated(), 0);
}

TEST_F(LuaStateTest, InstancesOfLuaClasses) {
    int posted = 0;
    NotificationObservation observation(luaObjectCreatedNotification, state_.get(),
                                        [&](Notification*) { ++posted; });
    Ref<LuaObject> animal = state_->instanceOfClass("Animal");
    ASSERT_TRUE(animal);
    EXPECT_EQ(textOf(animal->valueForKey("kind")), "animal");
    Ref<LuaObject> second = state_->instanceOfPrototype(animal);
    EXPECT_TRUE(second);
    CapturedOutput err = captureStderr();
    EXPECT_FALSE(state_->instanceOfClass("Plant"));
    EXPECT_NE(err.text().find("No lua class Plant found"), std::string::npos);
    EXPECT_EQ(posted, 3);
}

TEST_F(LuaStateTest, ClosedStateReturnsAtOnce) {
    // Closing twice is allowed. Afterwards calls return empty results, and callFunction gives an
    // empty array where a failing call on an open state gives null.
    state_->close();
    state_->close();
    EXPECT_EQ(state_->state(), nullptr);
    state_->doString("x = 1");
    state_->doFile("nothing.lua");
    EXPECT_FALSE(state_->syntaxCheck("y = 1"));
    EXPECT_EQ(state_->evaluateExpression("1"), "");
    EXPECT_EQ(state_->callFunction("f", nullptr)->count(), 0u);
    EXPECT_EQ(state_->callMethodOfObject("f", "g", nullptr)->count(), 0u);
    EXPECT_FALSE(state_->hasMethod("f"));
    state_->dereference(1);
    state_->freeReference(1);
    state_->collectGarbage();
    EXPECT_EQ(state_->globalObject(), nullptr);
    EXPECT_FALSE(state_->instanceOfClass("Animal"));
    // The unary plus turns each lambda into a plain function pointer, which gives the list a
    // single element type. Unlike the calls above, these stack operations throw once the state is
    // closed.
    for (auto op : {+[](LuaState* s) { s->getGlobal("a"); }, +[](LuaState* s) { s->getMember("a"); },
                    +[](LuaState* s) { s->getTop(); }, +[](LuaState* s) { s->setTop(0); }}) {
        try {
            op(state_);
            ADD_FAILURE() << "no programming error";
        } catch (const ProgrammingError& error) {
            EXPECT_STREQ(error.what(), "Lua State is nil");
        }
    }
    EXPECT_EQ(LuaState::sharedState()->state(), nullptr);
    EXPECT_EQ(LuaState::sharedState(), LuaState::sharedState());
}

TEST_F(LuaStateTest, BareStateOpensOnlyTheBridge) {
    Ref<LuaState> bare = LuaState::initWithNewState();
    bare->getGlobal("luaObjc");
    EXPECT_EQ(bare->luaType(), LUA_TTABLE);
    bare->setTop(0);
    // print is nil because the standard libraries are not opened, so a script in such a state has
    // nothing but the bridge table.
    bare->getGlobal("print");
    EXPECT_EQ(bare->luaType(), LUA_TNIL);
    bare->setTop(0);
    bare->lockState(); // no lock yet: returns at once
    bare->unlockState();
}

} // namespace
} // namespace lk::test
