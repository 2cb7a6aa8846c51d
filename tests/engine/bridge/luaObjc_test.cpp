/*
 * Drives the bridge from Lua scripts and checks what reaches the host and what comes back. A
 * script calls methods on proxies of host objects and classes; the bridge converts each argument
 * by its type, invokes the method and turns the result into a Lua value or a new proxy. A shared
 * probe object records the last arguments it received, so a test can compare the Lua side with the
 * host side. The later tests cover reference counting, which depends on who took each reference,
 * and the way host failures reach a script.
 */
#include "engine/bridge/luaObjc.h"

#include "tests/engine/bridge/BridgeTest.h"

namespace lk::test {
namespace {

// Holds the same probe twice: as the Lua global probe, which scripts call, and as probe_, through
// which the test reads what those calls left behind.
class LuaObjcTest : public BridgeTest {
protected:
    void SetUp() override {
        state_ = makeState("");
        state_->doString("probe = luaObjc.class('Probe'):shared()");
        probe_ = Probe::shared();
    }
    Ref<LKLuaState> state_;
    Probe* probe_ = nullptr;
};

TEST_F(LuaObjcTest, ModuleFieldsAndMetatables) {
    EXPECT_EQ(eval(state_, "luaObjc._NAME"), "luaObjc");
    EXPECT_EQ(eval(state_, "luaObjc._VERSION"), "0.1");
    EXPECT_EQ(eval(state_, "luaObjc._DESCRIPTION"), "A bridge to objective-C from lua");
    EXPECT_EQ(eval(state_, "type(luaObjc._COPYRIGHT)"), "string");
    lua_State* L = state_->state();
    // These metatables live in the Lua registry under their names. Each lookup pushes one value,
    // so each pass pops it again.
    for (const char* name : {"luaObjc.gc", "luaObjc.object", "luaObjc.class"}) {
        luaL_getmetatable(L, name);
        EXPECT_TRUE(lua_istable(L, -1)) << name;
        lua_pop(L, 1);
    }
}

TEST_F(LuaObjcTest, StringClassMakesLuaStrings) {
    // An underscore in the Lua name stands for a colon in the selector, so stringWithUTF8String_
    // calls stringWithUTF8String:. The result is a real Lua string and not a proxy, so string
    // functions work on it.
    EXPECT_EQ(eval(state_, "luaObjc.class('NSString'):stringWithUTF8String_('héllo')"), "héllo");
    EXPECT_EQ(eval(state_, "type(luaObjc.class('NSString'):stringWithUTF8String_('x'))"), "string");
    EXPECT_EQ(eval(state_, "type(luaObjc.class('NSString').luaObjc__class)"), "userdata");
}

TEST_F(LuaObjcTest, ArgumentsAndResultsOfEachTypeCode) {
    // Arguments are converted to the declared type before the method runs: 3.7 becomes 3 and
    // doubles to 6, while -2.5 becomes -2 and gives -4, where rounding down would give -6.
    // select('#', ...) counts returned values, which tells no value apart from nil.
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"probe:twice_(3.7)", "6"},          // i: truncated
        {"probe:twice_(-2.5)", "-4"},        // i: towards zero
        {"probe:plusOne_(4)", "5"},          // I
        {"probe:half_(3)", "1.5"},           // d
        {"probe:third_(3)", "1"},            // f
        {"select('#', probe:truth())", "0"}, // c: no value
        {"probe:withPointer_value_(probe, 7)", "7"},
        {"probe:twice_()", "0"}, // missing argument reads 0
    };
    for (const Case& c : cases) EXPECT_EQ(eval(state_, c.expression), c.expected) << c.expression;
    EXPECT_EQ(probe_->lastPointer, nullptr); // unsupported argument type stays zero
}

TEST_F(LuaObjcTest, ObjectArgumentsConvertByLuaType) {
    // The conversion follows the Lua type and not the content, so the text '3' stays a string
    // although Lua could read it as a number.
    state_->doString("probe:echo_('3')");
    ASSERT_NE(dynamic_cast<String*>(probe_->lastObject.get()), nullptr);
    EXPECT_EQ(textOf(probe_->lastObject), "3");

    state_->doString("probe:echo_(3)");
    auto* number = dynamic_cast<Number*>(probe_->lastObject.get());
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->floatValue(), 3.0f);

    state_->doString("probe:echo_(luaObjc.class('NSArray'))");
    EXPECT_EQ(probe_->lastObject.get(), Class::named("NSArray"));

    // Values without a host form here arrive as null. That includes plain tables and booleans,
    // which do have a host form when a Lua function returns them through the state.
    for (const char* value : {"{}", "true", "nil", "print"}) {
        state_->doString(std::string("probe:echo_(") + value + ")");
        EXPECT_EQ(probe_->lastObject, nullptr) << value;
    }
    state_->doString("probe:echo_(probe)");
    EXPECT_EQ(probe_->lastObject.get(), probe_);
}

TEST_F(LuaObjcTest, ObjectResultsComeBackAsProxies) {
    // echo_ returns its argument, so each line makes a full round trip. Host objects come back as
    // proxies that can be called again, while numbers, strings and nil come back as plain Lua
    // values.
    EXPECT_EQ(eval(state_, "type(probe:echo_(probe).luaObjc__object)"), "userdata");
    EXPECT_EQ(eval(state_, "probe:echo_(probe):twice_(4)"), "8");
    EXPECT_EQ(eval(state_, "probe:echo_(12)"), "12");
    EXPECT_EQ(eval(state_, "probe:echo_(nil)"), "nil");
    EXPECT_EQ(eval(state_, "probe:pair_with_(1, 'b'):count()"), "2");
    // Host indexes start at 0, so index 1 is the second element, 'b', and not the first as in a
    // Lua table.
    EXPECT_EQ(eval(state_, "probe:pair_with_(1, 'b'):objectAtIndex_(1)"), "b");
}

TEST_F(LuaObjcTest, ClassArguments) {
    EXPECT_EQ(eval(state_, "probe:classOf_(luaObjc.class('NSArray')):array():count()"), "0");
    EXPECT_EQ(probe_->lastClass, Class::named("NSArray"));
    // A class name given as text is not looked up. Strings can be indexed in Lua, so reading the
    // class field simply finds nothing and the method is called with a null class.
    state_->doString("probe:classOf_('NSArray')");
    EXPECT_EQ(probe_->lastClass, nullptr);
    // Arguments that cannot be indexed raise Lua's indexing error, and the method is not called.
    const std::pair<const char*, const char*> unindexable[] = {
        {"nil", "nil"}, {"", "nil"}, {"5", "number"}, {"true", "boolean"}, {"print", "function"}};
    for (const auto& [argument, type] : unindexable) {
        // The pointer value 1 is a marker that is only compared and never followed. If the method
        // ran it would overwrite the marker, so finding it unchanged proves that the call stopped
        // during argument conversion.
        probe_->lastClass = reinterpret_cast<Class*>(1);
        // pcall returns false and then the message, and select(2, ...) keeps the message. The
        // comparison is exact, so the error must carry no file and line prefix.
        EXPECT_EQ(eval(state_, std::string("select(2, pcall(function() return probe:classOf_(") + argument +
                                   ") end))"),
                  std::string("attempt to index a ") + type + " value")
            << argument;
        EXPECT_EQ(probe_->lastClass, reinterpret_cast<Class*>(1)) << argument;
    }
}

TEST_F(LuaObjcTest, FailedCallsLogOneLineAndReturnNothing) {
    CapturedOutput err = captureStderr();
    std::string count = eval(state_, "select('#', probe:noSuch_(1))");
    // The dot call passes {} as self. A plain table holds no host object, so the target of the
    // call is nil.
    std::string nilTarget = eval(state_, "select('#', probe.twice_({}, 2))");
    std::string noClass = eval(state_, "select('#', luaObjc.class('NSString'):noSuch())");
    // Asking for an unknown class does not fail by itself. The error shows up at the first method
    // call, where the class prints as (null).
    std::string missingClass = eval(state_, "select('#', luaObjc.class('Missing'):alloc())");
    std::string text = err.text();
    EXPECT_EQ(count, "0");
    EXPECT_EQ(nilTarget, "0");
    EXPECT_EQ(noClass, "0");
    EXPECT_EQ(missingClass, "0");
    EXPECT_NE(text.find("luaObjc_object_method_call, <Probe: 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("does not respond to selector: noSuch:"), std::string::npos) << text;
    EXPECT_NE(text.find("luaObject_object_method_call attempt to call method twice_ on nil"),
              std::string::npos);
    EXPECT_NE(text.find("luaObjc: class NSString has no method called noSuch"), std::string::npos);
    EXPECT_NE(text.find("luaObjc: class (null) has no method called alloc"), std::string::npos);
    // These failures are logged by the bridge and never raised, so the script runs on with no
    // return value.
    EXPECT_EQ(countOf(text, "Lua Error"), 0);
}

TEST_F(LuaObjcTest, ProxiesOfOneObjectAreDistinctAndEachRetains) {
    auto object = lk::make<MutableArray>();
    uint32_t before = object->retainCount();
    lua_State* L = state_->state();
    luaObjc_pushid(L, object);
    lua_setglobal(L, "a");
    luaObjc_pushid(L, object);
    lua_setglobal(L, "b");
    // Each push creates a new proxy holding its own reference, so two pushes add 2. The proxies
    // compare unequal in Lua even though both add to the same array.
    EXPECT_EQ(object->retainCount(), before + 2);
    EXPECT_EQ(eval(state_, "a == b"), "false");
    EXPECT_EQ(eval(state_, "a.luaObjc__object == b.luaObjc__object"), "false");
    state_->doString("a:addObject_('x'); b:addObject_('y')");
    EXPECT_EQ(object->count(), 2u);
    // Clearing the globals only makes the proxies unreachable. Their references are given back
    // when the collector finalizes them, so a full collection is needed before the count is read.
    state_->doString("a = nil; b = nil; collectgarbage('collect')");
    EXPECT_EQ(object->retainCount(), before);
}

TEST_F(LuaObjcTest, ConversionFunctions) {
    lua_State* L = state_->state();
    luaObjc_pushid(L, probe_);
    luaObjc_pushClass(L, Class::named("NSNumber"));
    lua_pushstring(L, "text");
    // The stack now holds the probe at 1, the class at 2 and the text at 3. Index top - 1
    // therefore names the same class as -2, which shows that both kinds of index work.
    int top = lua_gettop(L);
    EXPECT_TRUE(luaObjc_isid(L, -3));
    EXPECT_FALSE(luaObjc_isClass(L, -3));
    EXPECT_EQ(luaObjc_getid(L, -3), probe_);
    EXPECT_TRUE(luaObjc_isClass(L, -2));
    EXPECT_EQ(luaObjc_getClass(L, top - 1), Class::named("NSNumber"));
    // getid only unwraps a proxy and gives null for a string, whereas toid also converts it to a
    // host string. Neither may change the stack height.
    EXPECT_EQ(luaObjc_getid(L, -1), nullptr);
    EXPECT_EQ(textOf(luaObjc_toid(L, -1)), "text");
    EXPECT_EQ(luaObjc_toid(L, -2).get(), Class::named("NSNumber"));
    EXPECT_EQ(lua_gettop(L), top);
    lua_settop(L, 0);
    EXPECT_TRUE(objcTypeMatches("@\"NSString\"", "@"));
    EXPECT_FALSE(objcTypeMatches("i", "I"));
}

TEST_F(LuaObjcTest, AllocInitHandsTheScriptItsReference) {
    // The count is read into n before release, because release gives up the one reference the
    // script owns.
    EXPECT_EQ(eval(state_, "(function() local a = luaObjc.class('NSMutableArray'):alloc():init();"
                           " local n = a:count(); a:release(); return n end)()"),
              "0");
    EXPECT_EQ(eval(state_, "(function() local a = luaObjc.class('NSMutableArray'):new(); a:addObject_(1);"
                           " local n = a:count(); a:release(); return n end)()"),
              "1");
    EXPECT_EQ(eval(state_, "luaObjc.class('NSNumber'):numberWithFloat_(2.5)"), "2.5");
    EXPECT_EQ(eval(state_, "luaObjc.class('NSMutableArray'):array():className()"), "NSMutableArray");
}

TEST_F(LuaObjcTest, ReleaseNeedsAReferenceTheScriptOwns) {
    auto object = lk::make<MutableArray>();
    lua_State* L = state_->state();
    luaObjc_pushid(L, object);
    lua_setglobal(L, "given");
    // This count covers the local variable and the proxy. Neither reference belongs to the script,
    // so the count has to stay the same through every release below.
    const uint32_t held = object->retainCount();
    CapturedOutput err = captureStderr();
    // Neither the proxy's own reference nor one the host holds can be released.
    state_->doString("given:release() given:autorelease() given:release()");
    EXPECT_EQ(object->retainCount(), held);
    // A reference the script took itself can be given back, once.
    state_->doString("given:retain() given:retain() given:release() given:release() given:release()"
                     " collectgarbage('collect')");
    EXPECT_EQ(object->retainCount(), held);
    // The issue's reproducer: an autoreleased array stays usable after release.
    EXPECT_EQ(eval(state_, "(function() local a = luaObjc.class('NSMutableArray'):array(); a:release();"
                           " a:addObject_(1); return a:count() end)()"),
              "1");
    // alloc, new, copy and their families own; init... carries the reference over.
    EXPECT_EQ(eval(state_,
                   "(function() local a = luaObjc.class('NSMutableArray'):alloc():init(); a:release();"
                   " a:release(); return a:count() end)()"),
              "0");
    std::string text = err.text();
    // Ignored calls add up to 6: three on the given object before any retain, one for the third
    // release after two retains, one on the autoreleased array and one for the second release
    // after alloc and init. One of them is an autorelease, which is worded differently, so the
    // release text appears 5 times.
    EXPECT_EQ(countOf(text, "that the script does not own is ignored"), 6) << text;
    EXPECT_EQ(countOf(text, "luaObjc: release of a NSMutableArray"), 5) << text;
    state_->doString("given = nil collectgarbage('collect')");
    EXPECT_EQ(object->retainCount(), held - 1);
}

TEST_F(LuaObjcTest, HostExceptionsBecomeLuaErrors) {
    // The array is empty in each case, so index 5, position 3 and index 0 all lie past its end.
    const char* calls[] = {
        "a:removeObjectAtIndex_(5)",
        "a:insertObject_atIndex_('x', 3)",
        "a:replaceObjectAtIndex_withObject_(0, 'x')",
    };
    for (const char* call : calls) {
        // eval takes an expression, so the statements are wrapped in a function that is called at
        // once. Joining ok and message into one string lets a single result show both that pcall
        // failed and why.
        std::string script = std::string("local a = luaObjc.class('NSMutableArray'):array()"
                                         " local ok, message = pcall(function() ") +
                             call + " end) return tostring(ok) .. ': ' .. message";
        std::string result = eval(state_, "(function() " + script + " end)()");
        EXPECT_TRUE(result.starts_with("false: ")) << call << " gave " << result;
        EXPECT_NE(result.find("beyond the end"), std::string::npos) << result;
    }
    // The state is fine afterwards.
    EXPECT_EQ(eval(state_, "probe:twice_(4)"), "8");
}

} // namespace
} // namespace lk::test
