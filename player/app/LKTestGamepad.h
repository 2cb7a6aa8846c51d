#pragma once
// For tests only: with LARKSPIN_TEST_GAMEPAD naming a file (a FIFO), the player
// reads lines from it and acts them out on an SDL virtual game controller:
// "attach", "detach", "press BUTTON", "release BUTTON", "axis AXIS VALUE", with
// SDL's names for buttons and axes ("a", "dpleft", "leftx").
namespace lk {

// Starts the reader when the variable is set; does nothing otherwise.
void startTestGamepadFromEnvironment();

} // namespace lk
