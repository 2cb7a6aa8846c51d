// The platform's own classes under the names scripts know them by.
#include "platform/runtime/Array.h"
#include "platform/runtime/ClassDef.h"
#include "platform/runtime/Date.h"
#include "platform/runtime/Dictionary.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/String.h"

namespace lk {

namespace {

// alloc and new hand the caller the new object's first reference, which it releases.
Object* allocInstance(Class* cls) { return cls->createInstance().detach(); }

// Returns a Ref, so the result is stored as a returned object, unlike the bare pointer from
// allocInstance, whose reference passes to the caller. Since cls is the class that received the
// message, array sent to NSMutableArray makes a MutableArray.
Ref<Object> emptyInstance(Class* cls) { return cls->createInstance(); }

// The methods here reach the other classes through the superclass walk in Class::find. Those bound
// to virtual functions, or calling them, run the subclass's override: setValue:forKey: on a
// mutable dictionary ends in MutableDictionary::setValueForKey. The plus signs on the class method
// lambdas are required, because classMethodWithReceiver has no overload that takes a lambda.
void registerRootClass() {
    ClassDef<Object>("NSObject")
        .classMethodWithReceiver("alloc", allocInstance)
        .classMethodWithReceiver("new", allocInstance)
        .classMethodWithReceiver(
            "class", +[](Class* cls) { return cls; })
        .classMethodWithReceiver(
            "description", +[](Class* cls) { return cls->name(); })
        .classMethodWithReceiver(
            "instancesRespondToSelector:",
            +[](Class* cls, Selector selector) { return cls->instancesRespondToSelector(selector); })
        .method(
            "init", +[](Object* self) { return self; })
        .method(
            "retain",
            +[](Object* self) {
                // The returned pointer is borrowed, so the count changes by exactly this one
                // retain, and the result can be used in a further message.
                self->retain();
                return self;
            })
        .method(
            "release", +[](Object* self) { self->release(); })
        .method("autorelease", &Object::autorelease)
        .method("retainCount", &Object::retainCount)
        .method("description", &Object::description)
        .method(
            "className", +[](Object* self) { return self->className(); })
        .method("class", &Object::objectClass)
        .method("hash", &Object::hash)
        .method(
            "isEqual:", +[](Object* self, Object* other) { return self->isEqual(other); })
        .method(
            "isKindOfClass:", +[](Object* self, Class* cls) { return self->isKindOfClass(cls); })
        .method("respondsToSelector:", &Object::respondsToSelector)
        .method(
            "valueForKey:", +[](Object* self, std::string key) { return self->valueForKey(key); })
        .method(
            "setValue:forKey:",
            +[](Object* self, Object* value, std::string key) { self->setValueForKey(value, key); });
}

// Parameters of type std::string arrive as string objects and are converted to text before the
// lambda runs. Lengths are cast to uint32_t so that the signature declares a 32-bit result,
// whatever the width of size_t.
void registerStrings() {
    ClassDef<String>("NSString")
        .classMethodWithReceiver("string", emptyInstance)
        .classMethod(
            "stringWithUTF8String:", +[](std::string text) { return String::withUTF8(text.c_str()); })
        .classMethod(
            "stringWithString:", +[](std::string text) { return String::make(text); })
        .method("UTF8String", &String::utf8)
        .method(
            "length", +[](String* self) { return static_cast<uint32_t>(self->length()); })
        .method("isEqualToString:", &String::isEqualToString)
        .method("stringByAppendingString:", &String::stringByAppendingString)
        .method("intValue", &String::intValue)
        .method("floatValue", &String::floatValue)
        .method("doubleValue", &String::doubleValue);
    // No Base is given, so the superclass is NSObject and none of the NSString methods above are
    // inherited.
    ClassDef<AttributedString>("NSAttributedString")
        .method("initWithString:", &AttributedString::initWithString)
        .method("string", &AttributedString::string)
        .method(
            "length", +[](AttributedString* self) { return static_cast<uint32_t>(self->length()); });
}

// isEqualToNumber: takes a Number*, so an argument of another class reaches isEqual as a null
// pointer. stringValue and description give the same text, as both are bound to the same function.
void registerNumbers() {
    ClassDef<Number>("NSNumber")
        .classMethod("numberWithFloat:", &Number::withFloat)
        .classMethod("numberWithDouble:", &Number::withDouble)
        .classMethod("numberWithInt:", &Number::withInt)
        .classMethod("numberWithUnsignedInt:", &Number::withUnsignedInt)
        .classMethod("numberWithBool:", &Number::withBool)
        .method("floatValue", &Number::floatValue)
        .method("doubleValue", &Number::doubleValue)
        .method("intValue", &Number::intValue)
        .method("unsignedIntValue", &Number::unsignedIntValue)
        .method("boolValue", &Number::boolValue)
        .method("stringValue", &Number::description)
        .method(
            "isEqualToNumber:", +[](Number* self, Number* other) { return self->isEqual(other); });
    ClassDef<Null>("NSNull")
        .factory([] { return Ref<Object>(Null::null()); })
        .classMethod("null", &Null::null);
}

// Goes through the virtual count(), so an Array subclass with its own storage answers correctly.
// The result is narrowed to 32 bits for the signature.
uint32_t countOf(Array* self) { return static_cast<uint32_t>(self->count()); }

// Each mutable class comes after its immutable base, since ClassDef looks the base up by C++ type
// and reports a programming error if it is not there yet. Indexes are taken as uint32_t through
// lambdas: binding a member directly would declare a size_t argument and read that many bytes from
// the slot.
void registerCollections() {
    ClassDef<Array>("NSArray")
        .classMethodWithReceiver("array", emptyInstance)
        .classMethod(
            "arrayWithObject:", +[](Object* object) { return Array::of(object); })
        .method("count", countOf)
        .method(
            "objectAtIndex:", +[](Array* self, uint32_t index) { return self->objectAtIndex(index); })
        .method("firstObject", &Array::firstObject)
        .method("lastObject", &Array::lastObject)
        .method("containsObject:", &Array::containsObject);
    // Reading methods such as count and objectAtIndex: are not repeated, as they are found on
    // NSArray. The changing methods are virtual, so a subclass that overrides the primitives is
    // changed through its own versions.
    ClassDef<MutableArray, Array>("NSMutableArray")
        .method("addObject:", &MutableArray::addObject)
        .method(
            "insertObject:atIndex:", +[](MutableArray* self, Object* object,
                                         uint32_t index) { self->insertObjectAtIndex(object, index); })
        .method(
            "removeObjectAtIndex:",
            +[](MutableArray* self, uint32_t index) { self->removeObjectAtIndex(index); })
        .method(
            "replaceObjectAtIndex:withObject:",
            +[](MutableArray* self, uint32_t index, Object* object) {
                self->replaceObjectAtIndexWithObject(index, object);
            })
        .method("removeLastObject", &MutableArray::removeLastObject)
        .method("removeAllObjects", &MutableArray::removeAllObjects);
    // objectForKey: needs a lambda because the C++ method is overloaded for objects and strings,
    // so its bare address would be ambiguous.
    ClassDef<Dictionary>("NSDictionary")
        .classMethodWithReceiver("dictionary", emptyInstance)
        .method(
            "count", +[](Dictionary* self) { return static_cast<uint32_t>(self->count()); })
        .method(
            "objectForKey:", +[](Dictionary* self, Object* key) { return self->objectForKey(key); })
        .method("allKeys", &Dictionary::allKeys)
        .method("allValues", &Dictionary::allValues);
    // Passing no object to setObject:forKey: removes the entry, and passing no key does nothing.
    ClassDef<MutableDictionary, Dictionary>("NSMutableDictionary")
        .method("setObject:forKey:", &MutableDictionary::setObjectForKey)
        .method("removeObjectForKey:", &MutableDictionary::removeObjectForKey);
}

// The interval constructors share the clamping in Date.cpp: dateWithTimeIntervalSince1970: with
// 5.0e9 gives the moment at 4.0e9. The reference-date variant adds its offset first, so 0 gives
// 978307200 seconds since 1970. An instance from alloc holds the time at which it was made.
void registerDates() {
    ClassDef<Date>("NSDate")
        .classMethod("date", &Date::now)
        .classMethod("dateWithTimeIntervalSinceNow:", &Date::sinceNow)
        .classMethod("dateWithTimeIntervalSince1970:", &Date::since1970)
        .classMethod("dateWithTimeIntervalSinceReferenceDate:", &Date::sinceReferenceDate)
        .method("timeIntervalSinceNow", &Date::timeIntervalSinceNow)
        .method("timeIntervalSince1970", &Date::timeIntervalSince1970)
        .method("timeIntervalSinceReferenceDate", &Date::timeIntervalSinceReferenceDate);
}

} // namespace

// The root class must come first, because the others look up the class registered for Object as
// their superclass. The remaining four groups do not depend on one another. This runs inside
// ensureFoundation, so the look-ups and definitions made here pass straight through its early
// return.
void registerFoundationClasses() {
    registerRootClass();
    registerStrings();
    registerNumbers();
    registerCollections();
    registerDates();
}

} // namespace lk
