#pragma once
// Fatal assertions for scene graph misuse: one line on stderr naming the
// source unit and the failed expression, then abort.

[[noreturn]] void SGAssertionFailed(const char* unit, const char* expression);

#define SG_ASSERT(unit, expression) ((expression) ? (void)0 : SGAssertionFailed(unit, #expression))
