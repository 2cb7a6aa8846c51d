#pragma once
// The process clock the engine and the host classes share. It reads the monotonic
// clock, or, once switched to virtual time, only moves when the frame driver
// advances it, so that nothing a script reads of time depends on the machine.
#include <cstdint>

namespace lk {

// Seconds since the first call in the process, on a monotonic clock; the first
// call returns 0. In virtual time: the virtual seconds advanced so far. Safe from
// any thread.
float processSeconds();

// Switches the clock to virtual time, starting at 0. Called before any thread starts.
void useVirtualProcessClock();
bool processClockIsVirtual();
// Moves virtual time on (does nothing on the monotonic clock).
void advanceVirtualProcessClock(double seconds);
// The virtual seconds advanced so far, unrounded.
double virtualProcessSeconds();

// Seconds since the Unix epoch as the script's calendar clock sees them: the real
// time, or in virtual time a fixed origin plus the virtual seconds.
double calendarSeconds();
// The origin of virtual calendar time: 2024-01-01 00:00:00 UTC.
constexpr int64_t virtualCalendarOrigin = 1704067200;

} // namespace lk
