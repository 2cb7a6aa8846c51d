#pragma once
// Interned method names: two selectors of one name are the same value.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lk {

class Selector {
public:
    Selector() = default;
    static Selector named(std::string_view name);

    const std::string& name() const;
    explicit operator bool() const { return name_ != nullptr; }
    // Number of explicit arguments: one per colon.
    std::size_t argumentCount() const;

    bool operator==(const Selector& other) const { return name_ == other.name_; }
    std::size_t hash() const { return std::hash<const void*>()(name_); }

private:
    explicit Selector(const std::string* name) : name_(name) {}
    const std::string* name_ = nullptr;
};

struct SelectorHash {
    std::size_t operator()(const Selector& selector) const { return selector.hash(); }
};

} // namespace lk
