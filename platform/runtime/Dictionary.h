#pragma once
// Maps from keys to objects, keys compared with isEqual and hash; the null
// marker stands in where a collection needs an object for nothing.
#include <unordered_map>
#include <vector>

#include "platform/runtime/Object.h"

namespace lk {

class Array;

struct ObjectHash {
    std::size_t operator()(const Ref<Object>& object) const { return object ? object->hash() : 0; }
};
struct ObjectEqual {
    bool operator()(const Ref<Object>& a, const Ref<Object>& b) const {
        return a == b || (a && a->isEqual(b));
    }
};

class Dictionary : public Object {
public:
    using Map = std::unordered_map<Ref<Object>, Ref<Object>, ObjectHash, ObjectEqual>;

    Dictionary() = default;
    explicit Dictionary(Map entries) : entries_(std::move(entries)) {}
    // A dictionary of string keys.
    static Ref<Dictionary> of(std::initializer_list<std::pair<const char*, Ref<Object>>> entries);

    std::size_t count() const { return entries_.size(); }
    Ref<Object> objectForKey(const Object* key) const;
    Ref<Object> objectForKey(const std::string& key) const;
    Ref<Array> allKeys() const;
    Ref<Array> allValues() const;
    const Map& entries() const { return entries_; }

    // Key-value coding of a dictionary reads its entries.
    Ref<Object> valueForKey(const std::string& key) override { return objectForKey(key); }
    std::string description() const override;
    bool isEqual(const Object* other) const override;

protected:
    Map entries_;
};

class MutableDictionary : public Dictionary {
public:
    using Dictionary::Dictionary;
    void setObjectForKey(Object* object, Object* key);
    void removeObjectForKey(Object* key);
    void setValueForKey(Object* value, const std::string& key) override;
};

// The one null marker.
class Null : public Object {
public:
    static Null* null();
    std::string description() const override { return "<null>"; }
};

inline bool isNull(const Object* object) { return object == Null::null(); }

} // namespace lk
