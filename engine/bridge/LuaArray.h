#pragma once
// A Lua list object seen as a host mutable array: each primitive calls a method
// of the Lua object, with host indices (from 0) turned into Lua ones (from 1).
#include <set>

#include "engine/bridge/LuaObject.h"
#include "platform/runtime/Array.h"

class LuaArray : public lk::MutableArray {
public:
    LuaArray() = default;
    // object is not owned: its creator keeps it alive while the array is used.
    explicit LuaArray(LuaObject* object) : object_(object) {}

    LuaObject* object() const { return object_; }
    LuaArray* children() { return this; }

    std::size_t count() const override;
    lk::Ref<lk::Object> objectAtIndex(std::size_t index) const override;
    std::size_t indexOfObject(const lk::Object* object) const override;
    void insertObjectAtIndex(lk::Object* object, std::size_t index) override;
    void addObject(lk::Object* object) override { insertObjectAtIndex(object, count()); }
    void removeObjectAtIndex(std::size_t index) override;
    void removeLastObject() override {
        if (std::size_t n = count()) removeObjectAtIndex(n - 1);
    }
    void replaceObjectAtIndexWithObject(std::size_t index, lk::Object* object) override;
    void moveObjectAtIndex(std::size_t from, std::size_t to);
    void moveObjectsAtIndexes(const std::set<std::size_t>& indexes, std::size_t to);

private:
    LuaObject* object_ = nullptr;
};
