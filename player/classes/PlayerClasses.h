#pragma once
// Host classes of the player that scripts reach by name through the bridge.

namespace lk {

// Registers LKDate, the file manager's zip tools, the frame timer, the animations
// and the image classes; safe to call more than once.
void registerPlayerClasses();

} // namespace lk
