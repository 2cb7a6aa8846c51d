/*
 * Turns names into selectors by keeping one copy of each name in a process-wide set, so that
 * selectors can compare and hash by address alone. Entries are never removed, which keeps those
 * addresses good.
 */
#include "platform/runtime/Selector.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace lk {

namespace {

struct SelectorTable {
    std::shared_mutex mutex;
    std::unordered_set<std::string> names;
};

SelectorTable& table() {
    static SelectorTable* instance = new SelectorTable; // outlives static destruction
    return *instance;
}

const std::string emptyName;

} // namespace

Selector Selector::named(std::string_view name) {
    if (name.empty()) return Selector();
    SelectorTable& t = table();
    std::string key(name);
    {
        std::shared_lock lock(t.mutex);
        auto found = t.names.find(key);
        if (found != t.names.end()) return Selector(&*found);
    }
    std::unique_lock lock(t.mutex);
    // If another thread added the name between the two locks, insert returns that entry. Rehashing
    // does not move elements, so earlier pointers stay good.
    return Selector(&*t.names.insert(std::move(key)).first);
}

const std::string& Selector::name() const { return name_ ? *name_ : emptyName; }

std::size_t Selector::argumentCount() const {
    return name_ ? static_cast<std::size_t>(std::count(name_->begin(), name_->end(), ':')) : 0;
}

} // namespace lk
