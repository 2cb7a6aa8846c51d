#include "engine/bridge/LuaObject.h"

#include "engine/core/LKEngineScript.h"
#include "platform/runtime/ClassDef.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/threading/RunLoop.h"
#include "tests/engine/bridge/BridgeTest.h"

namespace lk::test {
namespace {

// The tables differ in which hooks they define: plain has none, custom computes its reads, stored
// records its writes, and watched keeps the observer and key it is given. instanceOfClassType
// returns the global answer, so a test can choose its reply.
const char* const script = R"(
    function table:keys(t) local k = {}; for key in pairs(t) do k[#k + 1] = key end; return k end
    plain = {name = "plain", off = false, list = {10, 20, nil, 40}, truths = {true, false}}
    custom = {raw = "raw"}
    function custom:valueForKey(key) return "computed " .. key end
    stored = {}
    function stored:setValueForKey(value, key) self.last = key .. "=" .. tostring(value) end
    watched = {}
    function watched:addObjcObserver(observer, key) self.observer = observer; self.key = key end
    removals = {}
    function watched:removeObjcObserver(key) removals[#removals + 1] = key end
    function instanceOfClassType(object, class) return answer end
)";

// Records what observation reaches it, and on which thread.
class Recorder : public Object {
public:
    // The new value is read from the change dictionary, so it shows what was delivered and not
    // what the table holds later.
    void observeValueForKeyPath(const std::string& keyPath, Object*, Dictionary* change, void*) override {
        keys.push_back(keyPath);
        newValue = change->objectForKey(KeyValueChangeNewKey);
        onMainThread = RunLoop::isMainThread();
    }
    void luaCollectionDidChange(LuaObject* object) {
        changed = object;
        onMainThread = RunLoop::isMainThread();
    }

    std::vector<std::string> keys;
    Ref<Object> newValue;
    Ref<Object> changed;
    bool onMainThread = false;
};

class LuaObjectTest : public BridgeTest {
protected:
    static void SetUpTestSuite() {
        BridgeTest::SetUpTestSuite();
        // The collection callback is called by its selector name, so Recorder has to be registered
        // with it.
        ClassDef<Recorder>("Recorder").method("luaCollectionDidChange:", &Recorder::luaCollectionDidChange);
    }
    void SetUp() override {
        state_ = makeState(script);
        // Work left by an earlier test is run before this one starts, so it cannot be mistaken for
        // this test's own.
        RunLoop::main().runPending();
    }
    void TearDown() override { RunLoop::main().runPending(); }
    Ref<LuaObject> global(const std::string& name) {
        return Ref<LuaObject>(dynamic_cast<LuaObject*>(state_->globalObject()->valueForKey(name).get()));
    }

    Ref<LKLuaState> state_;
};

TEST_F(LuaObjectTest, KeyAccess) {
    Ref<LuaObject> plain = global("plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(textOf(plain->valueForKey("name")), "plain");
    EXPECT_EQ(plain->valueForKey("missing"), nullptr);
    Ref<Number> off(dynamic_cast<Number*>(plain->valueForKey("off").get()));
    ASSERT_TRUE(off);
    // A stored false must come back as a boolean Number, distinct from the null of a missing key.
    EXPECT_TRUE(off->isBool());
    EXPECT_FALSE(off->boolValue());

    plain->setValueForKey(String::make("new"), "name");
    EXPECT_EQ(eval(state_, "plain.name"), "new");
    // Setting null assigns nil, which removes the key from a Lua table.
    plain->setValueForKey(nullptr, "name");
    EXPECT_EQ(eval(state_, "plain.name"), "nil");

    EXPECT_EQ(textOf(global("custom")->valueForKey("raw")), "computed raw");
    global("stored")->setValueForKey(Number::withInt(3), "x");
    EXPECT_EQ(eval(state_, "stored.last"), "x=3");
    // The table's own setter replaces the plain write, so no field x appears.
    EXPECT_EQ(eval(state_, "stored.x"), "nil");

    // The empty key is a key like any other to the table's own accessors and to a plain table.
    EXPECT_EQ(textOf(global("custom")->valueForKey("")), "computed ");
    global("stored")->setValueForKey(Number::withInt(4), "");
    EXPECT_EQ(eval(state_, "stored.last"), "=4");
    plain->setValueForKey(String::make("empty"), "");
    EXPECT_EQ(eval(state_, "plain['']"), "empty");
}

TEST_F(LuaObjectTest, SettingValuesPostsTheSetValueNotification) {
    int posted = 0;
    NotificationObservation observation(luaObjectSetValueNotification, state_.get(),
                                        [&](Notification*) { ++posted; });
    Ref<LuaObject> plain = global("plain");
    plain->setValueForKey(Number::withInt(1), "a");
    plain->setValueAtIndex(Number::withInt(2), 5);
    EXPECT_EQ(eval(state_, "plain[5]"), "2");
    EXPECT_EQ(posted, 2);
}

TEST_F(LuaObjectTest, ArraysAndDictionaries) {
    Ref<LuaObject> plain = global("plain");
    Ref<LuaObject> list(dynamic_cast<LuaObject*>(plain->valueForKey("list").get()));
    ASSERT_TRUE(list);
    Ref<Array> values = list->toArray();
    // Conversion stops at the first nil, so {10, 20, nil, 40} gives two values and 40 is left out.
    ASSERT_EQ(values->count(), 2u);
    EXPECT_EQ(textOf(values->objectAtIndex(1)), "20");
    Ref<Array> truths = dynamic_cast<LuaObject*>(plain->valueForKey("truths").get())->toArray();
    // A false element is a value and does not end the array as nil does.
    ASSERT_EQ(truths->count(), 2u);
    EXPECT_TRUE(dynamic_cast<Number*>(truths->objectAtIndex(0).get())->boolValue());
    EXPECT_FALSE(dynamic_cast<Number*>(truths->objectAtIndex(1).get())->boolValue());

    state_->doString("mixed = {'first', size = 3}");
    Ref<Dictionary> dictionary = global("mixed")->toDictionary();
    // Both the list part and the named fields are included, with the list position as a Number
    // key: 1 for "first".
    EXPECT_EQ(dictionary->count(), 2u);
    EXPECT_EQ(textOf(dictionary->objectForKey(Number::withInt(1))), "first");
    EXPECT_EQ(textOf(dictionary->objectForKey("size")), "3");
}

TEST_F(LuaObjectTest, MethodsAndClasses) {
    state_->doString("function plain:sum(a, b) return a + b end; plain.__classname = 'Plain'");
    Ref<LuaObject> plain = global("plain");
    EXPECT_EQ(textOf(plain->invokeMethod("sum", {Number::withInt(2), Number::withInt(3)})), "5");
    CapturedOutput err = captureStderr();
    // Calling a method the table lacks gives null without printing an error.
    EXPECT_EQ(plain->invokeMethod("absent"), nullptr);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(textOf(plain->luaClassname()), "Plain");

    struct Case {
        const char* answer;
        bool expected;
    };
    // Any answer but nil counts as yes, even false.
    for (const Case& c : {Case{"nil", false}, Case{"false", true}, Case{"true", true}}) {
        state_->doString(std::string("answer = ") + c.answer);
        EXPECT_EQ(plain->isInstanceOfLuaClass("Plain"), c.expected) << c.answer;
    }
}

TEST_F(LuaObjectTest, EqualityFollowsTheTable) {
    Ref<LuaObject> a = global("plain");
    Ref<LuaObject> b = global("plain");
    // Two handles to one table hold different registry references, so comparing the references
    // would wrongly call them unequal.
    EXPECT_NE(a->ref(), b->ref());
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(global("custom")));
    EXPECT_FALSE(a->isEqual(String::make("plain")));
}

TEST_F(LuaObjectTest, CopyLogsAndSharesTheObject) {
    Ref<LuaObject> plain = global("plain");
    uint32_t before = plain->retainCount();
    CapturedOutput err = captureStderr();
    Ref<Object> copy = plain->copyWithZone(nullptr);
    EXPECT_EQ(countOf(err.text(), "LuaObject trying to copy with zone - this shouldn't happen"), 1);
    EXPECT_EQ(copy.get(), plain.get());
    // The copy is the same object with one more reference, which the returned Ref holds.
    EXPECT_EQ(plain->retainCount(), before + 1);
}

TEST_F(LuaObjectTest, ObserverHooksOnCreationAndRelease) {
    Ref<LuaObject> watched = global("watched");
    std::string key = watched->observerKey();
    EXPECT_EQ(key.rfind("<LuaObjectObserver: 0x", 0), 0u) << key;
    EXPECT_EQ(eval(state_, "watched.key"), key);
    // The observer passed to the script wraps a host object, whose userdata sits in this field.
    EXPECT_EQ(eval(state_, "type(watched.observer.luaObjc__object)"), "userdata");
    // Releasing the handle calls into Lua, so the stack height is taken first to show that nothing
    // is left on it.
    int height = state_->getTop();
    watched = nullptr;
    EXPECT_EQ(state_->getTop(), height);
    EXPECT_EQ(eval(state_, "#removals"), "1");
    EXPECT_EQ(eval(state_, "removals[1]"), key);
}

TEST_F(LuaObjectTest, DeactivateFreesOnTheMainRunLoop) {
    Ref<LuaObject> watched = global("watched");
    std::string key = watched->observerKey();
    watched->deactivate();
    // The reference is given up at once, but the removal hook waits for the main run loop.
    EXPECT_EQ(watched->ref(), -1);
    EXPECT_EQ(eval(state_, "#removals"), "0");
    RunLoop::main().runPending();
    EXPECT_EQ(eval(state_, "removals[1]"), key);
    watched = nullptr;
    // Releasing a handle that was already deactivated must not run the removal hook a second time.
    EXPECT_EQ(eval(state_, "#removals"), "1");
}

TEST_F(LuaObjectTest, ChangesFromABackgroundLuaCallReachObserversOnTheMainRunLoop) {
    Ref<LuaObject> watched = global("watched");
    auto recorder = make<Recorder>();
    watched->addObserver(recorder, "score", KeyValueObservingOptionNew, nullptr);
    watched->addObserver(recorder, "a.b", KeyValueObservingOptionNew, nullptr); // ignored
    watched->addObserver(recorder.get());
    watched->setSendNotifications(true);
    Ref<Object> notifiedKey;
    bool notifiedOnMain = false;
    // The closure keeps the last key it sees. Ending with "a.b" shows that the notification is
    // posted for a dotted key even though key observers do not receive it.
    NotificationObservation observation(LuaValueDidChangeNotification, watched.get(), [&](Notification* n) {
        notifiedKey = n->userInfo()->objectForKey("key");
        notifiedOnMain = RunLoop::isMainThread();
    });

    state_->becomeMultiThreaded();
    // One chunk reports a plain key, a dotted key and a collection change from the background
    // thread. The final true waits for the chunk to finish, so the reports are queued before the
    // checks below.
    state_->doStringOnBackgroundThread("watched.score = 7; watched.observer:valueDidChangeForKey_('score');"
                                       "watched.observer:valueDidChangeForKey_('a.b');"
                                       "watched.observer:objectAddedForKey_(1)",
                                       true);
    // Scheduled without waiting: nothing has arrived yet.
    EXPECT_TRUE(recorder->keys.empty());
    EXPECT_FALSE(recorder->changed);
    RunLoop::main().runPending();

    // One entry from two reported keys: the dotted one does not reach the recorder as a key
    // change.
    ASSERT_EQ(recorder->keys.size(), 1u);
    EXPECT_EQ(recorder->keys[0], "score");
    EXPECT_EQ(textOf(recorder->newValue), "7");
    EXPECT_EQ(recorder->changed.get(), watched.get());
    EXPECT_TRUE(recorder->onMainThread);
    EXPECT_EQ(textOf(notifiedKey), "a.b");
    EXPECT_TRUE(notifiedOnMain);

    state_->becomeSingleThreaded();
    // Going single-threaded does not itself wait, so the thread is joined before the observers are
    // removed and the state is released.
    state_->thread()->waitUntilFinished();
    watched->removeObserver(recorder, "score");
    watched->removeObserver(recorder.get());
}

TEST_F(LuaObjectTest, PendingChangeReportsOutliveTheirOwnersReleases) {
    Ref<LuaObject> watched = global("watched");
    auto recorder = make<Recorder>();
    watched->addObserver(recorder, "score", KeyValueObservingOptionNew, nullptr);
    uint32_t held = state_->retainCount();
    state_->doString("watched.score = 7; watched.observer:valueDidChangeForKey_('score')");
    // The queued report holds one reference to the state, which is what keeps Lua open after the
    // host lets go.
    EXPECT_EQ(state_->retainCount(), held + 1);
    // The host lets both go before the main run loop delivers: delivery still reads the
    // value through a live state, and then releases the LuaObject and the state in turn.
    watched = nullptr;
    state_ = nullptr;
    // Both host references are gone by now, so this delivery also releases the last ones and must
    // read the value before doing so.
    RunLoop::main().runPending();
    ASSERT_EQ(recorder->keys.size(), 1u);
    EXPECT_EQ(textOf(recorder->newValue), "7");
}

} // namespace
} // namespace lk::test
