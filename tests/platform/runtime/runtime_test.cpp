/*
 * Binds two small classes to the runtime by name and then drives them through it: encodings,
 * invocations, key-value coding, observers, notifications, autorelease pools and containers. The
 * suite set-up has to come first, because its ClassDef calls are what let a test find Counter by
 * name or send it setValue: through a selector. Those registrations are the state the tests share;
 * the objects they work on are made inside each test. Most checks compare text, since textOf and
 * description turn boxed values and nested containers into something easy to read in a failure.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Array.h"
#include "platform/runtime/ClassDef.h"
#include "platform/runtime/Dictionary.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/String.h"

namespace lk {
namespace {

// Not registered anywhere, so its encoding is the anonymous {?}. It still passes through an
// invocation by value, both as argument and as result.
struct Point {
    double x, y;
};

class Counter : public Object {
public:
    int32_t value() const { return value_; }
    void setValue(int32_t value) { value_ = value; }
    Ref<String> label() const { return String::make("counter"); }
    // Adds one to each coordinate so a result can be told from an untouched argument: {1, 2} comes
    // back as {2, 3}.
    Point where(Point p) { return {p.x + 1, p.y + 1}; }
    // Bound as a class method, so it is called on the class itself and hands back an owning
    // reference to the new object.
    static Ref<Counter> counterWithValue(int32_t value) {
        auto counter = make<Counter>();
        counter->value_ = value;
        return counter;
    }

private:
    int32_t value_ = 0;
};

class LoudCounter : public Counter {};

class Watcher : public Object {
public:
    // Writes each change as key:old->new, for example value:0->5. It reads both ends of the
    // change, so the observer has to be added with both the old and the new option.
    void observeValueForKeyPath(const std::string& key, Object*, Dictionary* change, void*) override {
        seen.push_back(key + ":" + textOf(change->objectForKey(KeyValueChangeOldKey)) + "->" +
                       textOf(change->objectForKey(KeyValueChangeNewKey)));
    }
    std::vector<std::string> seen;
};

class RuntimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDef<Counter>("Counter")
            .classMethod("counterWithValue:", &Counter::counterWithValue)
            .method("value", &Counter::value)
            .method("setValue:", &Counter::setValue)
            .method("label", &Counter::label)
            .method("where:", &Counter::where);
        ClassDef<LoudCounter, Counter>("LoudCounter");
        // Defining a class under a name it already has adds to it: LoudCounter keeps what it
        // inherits and gains shout. The unary plus turns the lambda into a plain function pointer,
        // whose first parameter is the receiver.
        ClassDef<LoudCounter, Counter>("LoudCounter")
            .method(
                "shout", +[](LoudCounter*) { return std::string("!"); });
    }
};

TEST_F(RuntimeTest, EncodingsComeFromTheCppTypes) {
    struct Case {
        std::string_view actual;
        const char* expected;
    };
    // Several C++ types share one code: raw object pointers, Ref and std::string are all @, so a
    // string crosses the runtime as an object. A bool is c, not a code of its own.
    const Case cases[] = {
        {encodingOf<void>(), "v"},
        {encodingOf<bool>(), "c"},
        {encodingOf<int32_t>(), "i"},
        {encodingOf<uint32_t>(), "I"},
        {encodingOf<int64_t>(), "q"},
        {encodingOf<float>(), "f"},
        {encodingOf<double>(), "d"},
        {encodingOf<Object*>(), "@"},
        {encodingOf<Ref<String>>(), "@"},
        {encodingOf<std::string>(), "@"},
        {encodingOf<const std::string&>(), "@"},
        {encodingOf<Class*>(), "#"},
        {encodingOf<Selector>(), ":"},
        {encodingOf<void*>(), "^v"},
        {encodingOf<Point>(), "{?}"},
        {encodingOf<const char*>(), "*"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
    auto signature = Class::named("Counter")->instanceMethod(Selector::named("setValue:"))->signature;
    // Reads as void result, receiver, selector, int. The receiver and the selector count as
    // arguments, which gives 3 here and puts the first real argument at index 2.
    EXPECT_EQ(signature->types(), "v@:i");
    EXPECT_EQ(signature->numberOfArguments(), 3u);
    // For a class method the receiver is encoded as # instead of @.
    EXPECT_EQ(Class::named("Counter")->classMethod(Selector::named("counterWithValue:"))->signature->types(),
              "@#:i");
}

TEST_F(RuntimeTest, ClassesByNameWithInheritanceAndAddedMethods) {
    Class* loud = Class::named("LoudCounter");
    ASSERT_NE(loud, nullptr);
    EXPECT_EQ(loud->superclass(), Class::named("Counter"));
    // Counter was defined without a base class, which puts it directly under the root.
    EXPECT_EQ(loud->superclass()->superclass(), Class::named("NSObject"));
    Ref<Object> instance = loud->createInstance();
    EXPECT_EQ(instance->className(), "LoudCounter");
    EXPECT_TRUE(instance->respondsToSelector(Selector::named("value")));
    EXPECT_TRUE(instance->respondsToSelector(Selector::named("shout")));
    // Neither class registers description, so finding it means the lookup climbed to the root
    // class.
    EXPECT_TRUE(instance->respondsToSelector(Selector::named("description")));
    // A method added to the subclass must not leak up into its superclass.
    EXPECT_FALSE(make<Counter>()->respondsToSelector(Selector::named("shout")));
    EXPECT_EQ(Class::named("Nothing"), nullptr);
    // The colon promises one argument but Counter::value takes none, so the registration itself is
    // refused.
    EXPECT_THROW(ClassDef<Counter>("Counter").method("value:", &Counter::value), ProgrammingError);
}

TEST_F(RuntimeTest, InvocationsSetArgumentsAndReadResults) {
    auto counter = make<Counter>();
    Selector set = Selector::named("setValue:");
    Invocation invocation(counter->methodSignatureForSelector(set));
    int32_t value = 41;
    // Index 2 because 0 and 1 belong to the receiver and the selector. The argument is given by
    // address, so the variable's type has to match the signature: an int32_t for i.
    invocation.setArgument(&value, 2);
    invocation.setSelector(set);
    EXPECT_TRUE(invocation.invokeWithTarget(counter));
    EXPECT_EQ(counter->value(), 41);

    Selector where = Selector::named("where:");
    Invocation structCall(counter->methodSignatureForSelector(where));
    Point p{1, 2};
    structCall.setArgument(&p, 2);
    structCall.setSelector(where);
    structCall.invokeWithTarget(counter);
    Point result{};
    // The result is written into the caller's storage, which must be a Point to match what where:
    // returns.
    structCall.getReturnValue(&result);
    EXPECT_EQ(result.x, 2);
    EXPECT_EQ(result.y, 3);

    // From here on this local hides the make template, so objects in the rest of the test have to
    // come from elsewhere.
    Selector make = Selector::named("counterWithValue:");
    Class* cls = Class::named("Counter");
    Invocation classCall(cls->classMethod(make)->signature);
    classCall.setArgument(&value, 2);
    classCall.setSelector(make);
    // The target is the class, and value still holds 41 from the first call.
    classCall.invokeWithTarget(cls);
    auto* made = dynamic_cast<Counter*>(classCall.objectReturnValue());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->value(), 41);
}

TEST_F(RuntimeTest, KeyValueCodingAndObserving) {
    auto counter = make<Counter>();
    auto watcher = make<Watcher>();
    counter->addObserver(watcher, "value", KeyValueObservingOptionNew | KeyValueObservingOptionOld, nullptr);
    // Goes through the key: the Number is unboxed for setValue: and the observer is told 0->5.
    counter->setValueForKey(Number::withInt(5), "value");
    EXPECT_EQ(counter->value(), 5);
    EXPECT_EQ(textOf(counter->valueForKey("value")), "5");
    EXPECT_EQ(textOf(counter->valueForKey("label")), "counter");
    // An unknown key reads as null and does not throw.
    EXPECT_EQ(counter->valueForKey("missing"), nullptr);
    // A direct C++ call to setValue is a bare assignment that tells no one. The will and did calls
    // around it report the change by hand: the old value 5 must be announced before the assignment
    // and the new value 9 after it.
    counter->willChangeValueForKey("value");
    counter->setValue(9);
    counter->didChangeValueForKey("value");
    counter->removeObserver(watcher, "value");
    counter->setValueForKey(Number::withInt(1), "value");
    EXPECT_EQ(watcher->seen, (std::vector<std::string>{"value:0->5", "value:5->9"}));
}

TEST_F(RuntimeTest, NotificationsAndAutoreleasePools) {
    auto sender = make<Object>();
    std::vector<std::string> received;
    {
        // A null sender listens to every sender, while the second observation hears only this one.
        // Both end with the enclosing block.
        NotificationObservation any("ping", nullptr,
                                    [&](Notification* n) { received.push_back("any " + n->name()); });
        NotificationObservation mine("ping", sender, [&](Notification* n) {
            received.push_back("mine " + textOf(n->userInfo()->objectForKey("k")));
        });
        NotificationCenter::defaultCenter().postNotification("ping", sender,
                                                             Dictionary::of({{"k", String::make("v")}}));
        // Without a sender only the first observation matches. The pong after it matches neither
        // name, and the ping after the block finds both observations gone, which leaves three
        // entries.
        NotificationCenter::defaultCenter().postNotification("ping", nullptr);
        NotificationCenter::defaultCenter().postNotification("pong", sender);
    }
    NotificationCenter::defaultCenter().postNotification("ping", sender);
    EXPECT_EQ(received, (std::vector<std::string>{"any ping", "mine v", "any ping"}));

    auto object = make<Object>();
    {
        AutoreleasePool pool;
        object->retain();
        // Autorelease puts the release off until the pool goes out of scope: the count stays 2
        // inside the block and is back to 1 after it.
        object->autorelease();
        EXPECT_EQ(object->retainCount(), 2u);
    }
    EXPECT_EQ(object->retainCount(), 1u);
}

TEST_F(RuntimeTest, ValueClasses) {
    EXPECT_TRUE(String::withUTF8("héllo"));
    EXPECT_FALSE(String::withUTF8("\xff"));
    // A lead byte with no continuation byte after it.
    EXPECT_FALSE(String::withUTF8("\xc3"));
    EXPECT_FALSE(String::withUTF8("\xed\xa0\x80")); // a lone surrogate
    // The accented letter takes two bytes in UTF-8 but counts once, so the length is 5 and not 6.
    EXPECT_EQ(String::make("héllo")->length(), 5u);
    EXPECT_TRUE(String::make("a")->isEqual(String::make("a")));
    EXPECT_EQ(Number::withBool(true)->description(), "1");
    EXPECT_EQ(Number::withFloat(2.5f)->description(), "2.5");
    EXPECT_TRUE(Number::withBool(false)->isBool());
    // Numbers compare by value, whatever type they were made from.
    EXPECT_TRUE(Number::withInt(2)->isEqual(Number::withDouble(2.0)));
    auto array = make<MutableArray>();
    array->addObject(String::make("a"));
    array->insertObjectAtIndex(String::make("b"), 0);
    EXPECT_EQ(array->description(), "(b, a)");
    // The search goes by equality, not identity: this is a new string with the same text.
    EXPECT_EQ(array->indexOfObject(String::make("a")), 1u);
    EXPECT_EQ(array->indexOfObject(String::make("z")), NotFound);
    // An index past the end gives null instead of throwing.
    EXPECT_EQ(array->objectAtIndex(7), nullptr);
    auto dictionary = make<MutableDictionary>();
    dictionary->setObjectForKey(Number::withInt(1), String::make("one"));
    EXPECT_EQ(textOf(dictionary->valueForKey("one")), "1");
    // Creating an instance of this class gives back the shared null object, so comparing pointers
    // is enough.
    EXPECT_EQ(Class::named("NSNull")->createInstance().get(), Null::null());
    EXPECT_EQ(make<AttributedString>("text")->string()->utf8(), "text");
}

TEST_F(RuntimeTest, ContainersHoldingThemselvesAreWalkedOnce) {
    auto a = make<MutableArray>();
    auto b = make<MutableArray>();
    a->addObject(a);
    EXPECT_EQ(a->description(), "((...))");
    b->addObject(b);
    // Both arrays hold only themselves, so a naive comparison would recurse without end. It has to
    // finish, and it answers false; an array is still equal to itself.
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_TRUE(a->isEqual(a));
    auto d = make<MutableDictionary>();
    d->setObjectForKey(d, String::make("self"));
    a->addObject(d);
    EXPECT_EQ(d->description(), "{self = {...}}");
    // The array now holds itself and the dictionary. A container already being printed shows as
    // dots, so each one is opened once.
    EXPECT_EQ(a->description(), "((...), {self = {...}})");

    // A chain far deeper than the stack could take recursively.
    auto chain = make<MutableArray>();
    // A plain pointer is enough here, as each array is kept alive by the one around it and the
    // outermost by chain.
    MutableArray* innermost = chain.get();
    for (int i = 0; i < 100000; ++i) {
        auto next = make<MutableArray>();
        innermost->addObject(next);
        innermost = next.get();
    }
    EXPECT_NE(chain->description().find("(...)"), std::string::npos);
    EXPECT_FALSE(chain->isEqual(make<MutableArray>()));

    // Cycles keep their members alive: break them so they are freed.
    a->removeObjectAtIndex(1);
    a->removeObjectAtIndex(0);
    b->removeObjectAtIndex(0);
    d->removeObjectForKey(String::make("self"));
    while (chain->count() > 0) { // freed from the outside in, without deep recursion
        // Takes hold of the next level before chain lets go of the outer one. Each pass then frees
        // a single array, until the empty innermost one ends the loop.
        Ref<Object> inner = chain->objectAtIndex(0);
        chain = dynamic_cast<MutableArray*>(inner.get());
        if (!chain) break;
    }
}

} // namespace
} // namespace lk
