#include "engine/bridge/LuaArray.h"

#include "engine/core/LKEngineScript.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/String.h"

namespace {

lk::Ref<lk::Number> luaIndex(std::size_t index) {
    return lk::Number::withInt64(static_cast<int64_t>(index) + 1);
}

// A missing or non-numeric result counts as 0, which count reads as empty and indexOfObject as not
// found.
std::size_t unsignedResult(const lk::Ref<lk::Object>& result) {
    auto* number = dynamic_cast<lk::Number*>(result.get());
    return number ? static_cast<std::size_t>(number->int64Value()) : 0;
}

} // namespace

std::size_t LuaArray::count() const {
    return object_ ? unsignedResult(object_->invokeMethod(LKScript::count)) : 0;
}

lk::Ref<lk::Object> LuaArray::objectAtIndex(std::size_t index) const {
    return object_ ? object_->valueAtIndex(static_cast<int>(index + 1)) : nullptr;
}

std::size_t LuaArray::indexOfObject(const lk::Object* object) const {
    if (!object_) return lk::NotFound;
    std::size_t n =
        unsignedResult(object_->invokeMethod(LKScript::indexOfObject, {const_cast<lk::Object*>(object)}));
    return n > 0 ? n - 1 : lk::NotFound;
}

void LuaArray::insertObjectAtIndex(lk::Object* object, std::size_t index) {
    if (object_) object_->invokeMethod(LKScript::addObjectAtIndex, {object, luaIndex(index)});
}

void LuaArray::removeObjectAtIndex(std::size_t index) {
    if (object_) object_->invokeMethod(LKScript::removeObjectAtIndex, {luaIndex(index)});
}

void LuaArray::replaceObjectAtIndexWithObject(std::size_t index, lk::Object* object) {
    if (object_) object_->invokeMethod(LKScript::setObjectForKey, {object, luaIndex(index)});
}

// The target index refers to the list before the removal. In A B C D E, moving 1 to 4 takes out B,
// lowers the target to 3 and gives A C D B E. The key is read before the removal and passed along
// for the insertion; a null key simply ends the argument list.
void LuaArray::moveObjectAtIndex(std::size_t from, std::size_t to) {
    if (!object_) return;
    lk::Ref<lk::Object> moved = objectAtIndex(from);
    lk::Ref<lk::Object> key = moved ? moved->valueForKey(LKScript::objectKey) : nullptr;
    removeObjectAtIndex(from);
    // Removing the element shifted the later ones down by one.
    if (from < to) --to;
    object_->invokeMethod(LKScript::addObjectAtIndex, {moved, luaIndex(to), key});
}

void LuaArray::moveObjectsAtIndexes(const std::set<std::size_t>& indexes, std::size_t to) {
    // Collects the elements themselves first, because each move shifts positions; the loop then
    // looks up the current index anew.
    lk::Ref<lk::Array> moving = objectsAtIndexes(indexes);
    for (const lk::Ref<lk::Object>& element : moving->objects()) {
        std::size_t current = indexOfObject(element);
        if (current != lk::NotFound) moveObjectAtIndex(current, to);
    }
}
