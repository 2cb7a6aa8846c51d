#pragma once
// Names that come from a game's files, made safe to print on a terminal.
#include <string>
#include <string_view>

namespace lk {

// text with control bytes (C0, DEL, the C1 range in UTF-8) and bytes that are
// not UTF-8 written as \xNN, so a file name cannot move the cursor, retitle
// or clear the terminal. Printable UTF-8 is kept.
std::string printable(std::string_view text);

} // namespace lk
