#pragma once
// Ordered collections of objects. The virtual primitives (count, objectAtIndex,
// and for the mutable kind insert, remove, replace) are what subclasses override;
// everything else is built on them.
#include <cstdint>
#include <initializer_list>
#include <set>
#include <vector>

#include "platform/runtime/Object.h"

namespace lk {

// Index of nothing: the largest signed 64-bit integer.
inline constexpr std::size_t NotFound = static_cast<std::size_t>(INT64_MAX);

class Array : public Object {
public:
    Array() = default;
    explicit Array(std::vector<Ref<Object>> objects) : objects_(std::move(objects)) {}

    template <class... T> static Ref<Array> of(T&&... objects) {
        return lk::make<Array>(std::vector<Ref<Object>>{Ref<Object>(std::forward<T>(objects))...});
    }

    virtual std::size_t count() const { return objects_.size(); }
    // None past the end.
    virtual Ref<Object> objectAtIndex(std::size_t index) const;
    virtual std::size_t indexOfObject(const Object* object) const;
    bool containsObject(const Object* object) const { return indexOfObject(object) != NotFound; }
    Ref<Object> firstObject() const { return count() ? objectAtIndex(0) : nullptr; }
    Ref<Object> lastObject() const { return count() ? objectAtIndex(count() - 1) : nullptr; }
    Ref<Array> objectsAtIndexes(const std::set<std::size_t>& indexes) const;
    std::vector<Ref<Object>> objects() const;

    std::string description() const override;
    bool isEqual(const Object* other) const override;

protected:
    std::vector<Ref<Object>> objects_;
};

class MutableArray : public Array {
public:
    using Array::Array;

    virtual void insertObjectAtIndex(Object* object, std::size_t index);
    virtual void removeObjectAtIndex(std::size_t index);
    virtual void replaceObjectAtIndexWithObject(std::size_t index, Object* object);
    virtual void addObject(Object* object) { insertObjectAtIndex(object, count()); }
    virtual void removeLastObject() {
        if (count()) removeObjectAtIndex(count() - 1);
    }
    void removeAllObjects() {
        while (count()) removeLastObject();
    }
};

} // namespace lk
