#pragma once
// The application's localisation table: "key" = "value"; pairs read from a strings
// file (UTF-8 or UTF-16), looked up by the host texts the player shows.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace lk {

using StringsTable = std::map<std::string, std::string>;

// Parses the text of a strings file: quoted or bare keys and values, "key";
// shorthand, /* */ and // comments, backslash escapes (\U for UTF-16 units). An
// entry that does not parse is skipped up to its ";" and the rest still counts.
// A byte-order mark, or zero bytes in a UTF-16 pattern, select UTF-16.
StringsTable parseStringsFile(std::string_view bytes);

constexpr std::uintmax_t maxStringsFileBytes = std::uintmax_t{16} << 20;

// Sets the process-wide strings file (the bundle's Localizable.strings); an empty
// path, or one that cannot be read or is over maxStringsFileBytes (one log line),
// leaves no table. Safe from any thread.
void setLocalizationTablePath(const std::string& path);

// The translation of key, or key itself when there is none.
std::string localizedString(const std::string& key);

// Formats a localised wording holding one conversion: "%d" (also %i, %ld, %u) takes
// number, "%@" takes text; "%1$" positions are accepted and "%%" is a percent sign.
// Anything else is copied as written, so a translated format can never read
// arguments that are not there.
std::string formatWording(std::string_view format, long number);
std::string formatWording(std::string_view format, std::string_view text);

} // namespace lk
