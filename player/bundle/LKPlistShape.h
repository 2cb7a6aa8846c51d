#pragma once
// A cheap look at a property list's bytes before libplist parses them: libplist
// recurses once per nesting level, so a deeply nested file would overflow the
// stack inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

// An information dictionary is a few KiB; anything far larger is refused unread.
constexpr std::size_t maxPlistBytes = 64 << 10;
constexpr int maxPlistDepth = 128;

// Empty when a file of size bytes may be read as a plist, else why not.
std::string plistSizeProblem(std::uintmax_t size);

// Empty when the bytes are small and shallow enough to parse (or are no plist
// at all, which the parser then reports); otherwise why not, as a short phrase.
std::string plistShapeProblem(std::string_view bytes);

} // namespace lk
