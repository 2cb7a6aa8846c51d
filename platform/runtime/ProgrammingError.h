#pragma once
// Misuse of an interface by its caller: logged, then thrown to the caller.
#include <stdexcept>
#include <string>

namespace lk {

class ProgrammingError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void programmingError(const std::string& text);

} // namespace lk
