/*
 * Keeps a per-thread stack of the containers being walked, refusing one already on it or a 513th
 * level.
 */
#include "platform/runtime/NestingGuard.h"

#include <algorithm>
#include <vector>

namespace lk {

namespace {

thread_local std::vector<const Object*> walking;

} // namespace

NestingGuard::NestingGuard(const Object* container)
    : entered_(walking.size() < maximumDepth &&
               std::find(walking.begin(), walking.end(), container) == walking.end()) {
    if (entered_) walking.push_back(container);
}

NestingGuard::~NestingGuard() {
    // Pops the last entry, so guards must end in reverse order of creation.
    if (entered_) walking.pop_back();
}

} // namespace lk
