#pragma once
// os.time, os.clock and os.date as scripts see them: read from the process clock,
// so that in virtual time they advance with the frames and not with the machine.
struct lua_State;

// Replaces os.time (without a date table), os.clock and os.date (without a time);
// the os library is open.
void LKInstallOsClock(lua_State* L);
