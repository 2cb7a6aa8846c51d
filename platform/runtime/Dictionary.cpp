/*
 * Implements look-up, listing, printing and comparison of dictionaries, plus the changes a mutable
 * one allows. String-keyed calls wrap the key in a String and go through the object-keyed
 * versions, so both find entries by the keys' hash and isEqual. Printing and comparing can reach
 * the same dictionary again through its values, so both hold a NestingGuard.
 */
#include "platform/runtime/Dictionary.h"

#include "platform/runtime/Array.h"
#include "platform/runtime/NestingGuard.h"
#include "platform/runtime/String.h"

namespace lk {

// When a key occurs twice, the later value wins.
Ref<Dictionary> Dictionary::of(std::initializer_list<std::pair<const char*, Ref<Object>>> entries) {
    Map map;
    for (const auto& [key, value] : entries) map[String::make(key)] = value;
    return lk::make<Dictionary>(std::move(map));
}

Ref<Object> Dictionary::objectForKey(const Object* key) const {
    // The map's key type holds non-const objects, hence the const_cast; the look-up does not
    // modify the key.
    auto found = entries_.find(Ref<Object>(const_cast<Object*>(key)));
    return found == entries_.end() ? nullptr : found->second;
}

Ref<Object> Dictionary::objectForKey(const std::string& key) const { return objectForKey(String::make(key)); }

Ref<Array> Dictionary::allKeys() const {
    std::vector<Ref<Object>> keys;
    for (const auto& entry : entries_) keys.push_back(entry.first);
    return lk::make<Array>(std::move(keys));
}

Ref<Array> Dictionary::allValues() const {
    std::vector<Ref<Object>> values;
    for (const auto& entry : entries_) values.push_back(entry.second);
    return lk::make<Array>(std::move(values));
}

std::string Dictionary::description() const {
    NestingGuard guard(this);
    if (!guard.entered()) return "{...}";
    std::string text = "{";
    for (const auto& [key, value] : entries_) {
        // A size above 1 means something already follows the opening brace, so two entries print
        // as {a = x; b = y}.
        text += text.size() > 1 ? "; " : "";
        text += textOf(key) + " = " + textOf(value);
    }
    return text + "}";
}

bool Dictionary::isEqual(const Object* other) const {
    auto* dictionary = dynamic_cast<const Dictionary*>(other);
    // With equal counts, finding each of our keys on the other side is enough; the other side
    // cannot then hold an extra one.
    if (!dictionary || dictionary->count() != count()) return false;
    NestingGuard guard(this);
    // Already being compared further up the call chain: falling back to identity ends the
    // recursion.
    if (!guard.entered()) return dictionary == this;
    for (const auto& [key, value] : entries_) {
        Ref<Object> theirs = dictionary->objectForKey(key.get());
        if (!theirs || !ObjectEqual()(value, theirs)) return false;
    }
    return true;
}

void MutableDictionary::setObjectForKey(Object* object, Object* key) {
    if (!key) return;
    if (!object) {
        removeObjectForKey(key);
        return;
    }
    // If an equal key is present, its key object stays in the map and just the value is replaced.
    entries_[Ref<Object>(key)] = object;
}

void MutableDictionary::removeObjectForKey(Object* key) { entries_.erase(Ref<Object>(key)); }

void MutableDictionary::setValueForKey(Object* value, const std::string& key) {
    setObjectForKey(value, String::make(key));
}

Null* Null::null() {
    static Null* instance = new Null; // never released
    return instance;
}

} // namespace lk
