/*
 * Turns a failed Box2D assertion into a C++ exception that callers can catch, and prints one on
 * request.
 */
#include "engine/physics/b2Exception.h"

#include <cstdio>

void b2Exception::Report() const {
    std::printf("%s:%d assertion failed %s\n", file_.c_str(), static_cast<int>(line_), expression_.c_str());
}

// Box2D's assertion macro calls this (see cmake/ThirdParty.cmake).
void lkBox2DAssertFailed(const char* expression, const char* file, int line) {
    throw b2Exception(expression, file, line);
}
