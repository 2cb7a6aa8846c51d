/*
 * Keeps a mutex-guarded list of observers and calls the matching ones synchronously, in the order
 * they registered. Posting copies the matching handlers under the lock and runs them after
 * releasing it, so a handler may itself post, add or remove observers.
 */
#include "platform/runtime/NotificationCenter.h"

namespace lk {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter; // lives past static destruction
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const Object* object,
                                                          Handler handler) {
    std::lock_guard lock(mutex_);
    Token token = nextToken_++;
    // The sender is kept as a bare address for comparison and is not retained.
    entries_.push_back({token, name, object, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::postNotification(const std::string& name, Object* object, Dictionary* userInfo) {
    // Shared handlers outlive their entries: one removed during this post still runs, and one
    // added during it waits for the next.
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            if ((entry.name.empty() || entry.name == name) && (!entry.object || entry.object == object))
                handlers.push_back(entry.handler);
        }
    }
    if (handlers.empty()) return;
    auto notification = lk::make<Notification>(name, Ref<Object>(object), Ref<Dictionary>(userInfo));
    for (const auto& handler : handlers) (*handler)(notification);
}

} // namespace lk
