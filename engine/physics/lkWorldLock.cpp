#include "engine/physics/lkWorldLock.h"

namespace {

// b2World offers no way to clear its lock. An explicit instantiation may name a
// private member, so this template hands out a pointer to it.
bool b2World::*lockedFlag();

template <bool b2World::*Member> struct LockedFlagAccess {
    friend bool b2World::*lockedFlag() { return Member; }
};

template struct LockedFlagAccess<&b2World::m_locked>;

} // namespace

void lkUnlockWorld(b2World& world) { world.*lockedFlag() = false; }
