#pragma once
// The platform log: one line on standard error per message, prefixed with the
// date, the time, the process name and the process and thread ids.
#include <string>

namespace lk {

void logLine(const std::string& text);
// printf-style formatting; objects are passed as their description's text.
void logFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace lk
