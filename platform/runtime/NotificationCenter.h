#pragma once
// Named notifications posted to the observers registered for them, on the
// posting thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/Dictionary.h"

namespace lk {

class Notification : public Object {
public:
    Notification(std::string name, Ref<Object> object, Ref<Dictionary> userInfo)
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

    const std::string& name() const { return name_; }
    Object* object() const { return object_; }
    Dictionary* userInfo() const { return userInfo_; }

private:
    std::string name_;
    Ref<Object> object_;
    Ref<Dictionary> userInfo_;
};

class NotificationCenter : public Object {
public:
    using Token = uint64_t;
    using Handler = std::function<void(Notification* notification)>;

    static NotificationCenter& defaultCenter();

    // The center is an object too: its key-value observing stays reachable.
    using Object::addObserver;
    using Object::removeObserver;

    // An empty name observes every name; a null object every sender.
    Token addObserver(const std::string& name, const Object* object, Handler handler);
    void removeObserver(Token token);
    void postNotification(const std::string& name, Object* object, Dictionary* userInfo = nullptr);

private:
    struct Entry {
        Token token;
        std::string name;
        const Object* object;
        std::shared_ptr<Handler> handler;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
    Token nextToken_ = 1;
};

// Removes its observer when it goes.
class NotificationObservation {
public:
    NotificationObservation(const std::string& name, const Object* object,
                            NotificationCenter::Handler handler)
        : token_(NotificationCenter::defaultCenter().addObserver(name, object, std::move(handler))) {}
    ~NotificationObservation() { NotificationCenter::defaultCenter().removeObserver(token_); }
    NotificationObservation(const NotificationObservation&) = delete;
    NotificationObservation& operator=(const NotificationObservation&) = delete;

private:
    NotificationCenter::Token token_;
};

} // namespace lk
