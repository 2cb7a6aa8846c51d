#pragma once
// Containers can hold themselves, directly or through others, and can nest deeper
// than the stack allows. A walk over their contents (description, isEqual) takes a
// guard per container it enters and cuts the walk short where the guard says so.
#include <cstddef>

namespace lk {

class Object;

class NestingGuard {
public:
    // Containers one walk on a thread may be inside at once.
    static constexpr std::size_t maximumDepth = 512;

    explicit NestingGuard(const Object* container);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

    // False when the container is already being walked on this thread, or the walk is
    // too deep: then its contents must not be walked again.
    bool entered() const { return entered_; }

private:
    bool entered_;
};

} // namespace lk
