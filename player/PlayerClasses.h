#pragma once
// Host classes of the player that scripts reach by name through the bridge.

namespace lk {

// Registers LKDate and the file manager's zip tools; safe to call more than once.
void registerPlayerClasses();

} // namespace lk
