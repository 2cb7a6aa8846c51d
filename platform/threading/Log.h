#pragma once
// The platform log: one line on standard error per message, prefixed with the
// date, the time, the process name and the process and thread ids.
//
// A message repeated in a row (an error in a script's update, sixty times a
// second) is written once, a cycle of up to four messages twice; then a line
// "(repeated N times)" at most once a second while the repetition lasts, and
// once more when it ends. Nothing else is held back or dropped.
#include <string>

namespace lk {

void logLine(const std::string& text);
// printf-style formatting; objects are passed as their description's text.
void logFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether repeats are collapsed (the default, unless LARKSPIN_LOG_EVERY_LINE
// is set in the environment). Tests that count the lines one call writes turn
// it off.
void logCollapseRepeats(bool collapse);

// Writes the count of repetitions not yet reported and forgets the messages
// seen so far. Runs at normal exit too; a process that ends with _Exit calls
// it first.
void logFlushRepeats();

} // namespace lk
