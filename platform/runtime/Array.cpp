/*
 * Keeps an ordered list of counted references, with search, comparison and text output, and
 * editing in MutableArray. Elements may be null. A read beyond the end gives null, while an edit
 * beyond it is reported as a programming error. The methods that visit all elements go through
 * count and objectAtIndex.
 */
#include "platform/runtime/Array.h"

#include "platform/runtime/NestingGuard.h"
#include "platform/runtime/ProgrammingError.h"
#include "platform/runtime/String.h"

namespace lk {

Ref<Object> Array::objectAtIndex(std::size_t index) const {
    return index < objects_.size() ? objects_[index] : nullptr;
}

std::size_t Array::indexOfObject(const Object* object) const {
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        Ref<Object> element = objectAtIndex(i);
        // Identity is tested first, so searching for null finds a null element.
        if (element == object || (element && element->isEqual(object))) return i;
    }
    return NotFound;
}

Ref<Array> Array::objectsAtIndexes(const std::set<std::size_t>& indexes) const {
    std::vector<Ref<Object>> picked;
    // The set yields its indexes in ascending order, and one beyond the end adds a null, so the
    // result has as many elements as the set.
    for (std::size_t index : indexes) picked.push_back(objectAtIndex(index));
    return lk::make<Array>(std::move(picked));
}

std::vector<Ref<Object>> Array::objects() const {
    std::vector<Ref<Object>> all;
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) all.push_back(objectAtIndex(i));
    return all;
}

std::string Array::description() const {
    NestingGuard guard(this);
    // An array met again inside its own description prints as "(...)", which ends the recursion.
    if (!guard.entered()) return "(...)";
    std::string text = "(";
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        text += i ? ", " : "";
        text += textOf(objectAtIndex(i));
    }
    return text + ")";
}

bool Array::isEqual(const Object* other) const {
    auto* array = dynamic_cast<const Array*>(other);
    if (!array || array->count() != count()) return false;
    NestingGuard guard(this);
    // When a cycle leads back to this array, only identity counts, as comparing elements again
    // would not end.
    if (!guard.entered()) return array == this;
    for (std::size_t i = 0; i < count(); ++i) {
        Ref<Object> a = objectAtIndex(i), b = array->objectAtIndex(i);
        if (a != b && !(a && a->isEqual(b))) return false;
    }
    return true;
}

void MutableArray::insertObjectAtIndex(Object* object, std::size_t index) {
    // An index equal to the size is allowed and appends.
    if (index > objects_.size()) programmingError("insertObject:atIndex: beyond the end");
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), Ref<Object>(object));
}

void MutableArray::removeObjectAtIndex(std::size_t index) {
    if (index >= objects_.size()) programmingError("removeObjectAtIndex: beyond the end");
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
}

void MutableArray::replaceObjectAtIndexWithObject(std::size_t index, Object* object) {
    if (index >= objects_.size()) programmingError("replaceObjectAtIndex:withObject: beyond the end");
    objects_[index] = object;
}

} // namespace lk
