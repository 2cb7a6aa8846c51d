/*
 * Prints the failed check and flushes it out before abort ends the process.
 */
#include "engine/scenegraph/SGAssert.h"

#include <cstdio>
#include <cstdlib>

void SGAssertionFailed(const char* unit, const char* expression) {
    std::fprintf(stderr, "%s: assertion failed: %s\n", unit, expression);
    std::fflush(stderr);
    std::abort();
}
