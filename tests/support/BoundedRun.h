#pragma once
// Runs a program of the build as a hostile input would meet it: under a
// deadline and an address-space ceiling, with standard output and standard
// error kept apart.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lk::test {

struct BoundedRun {
    int status = -1; // exit status; 128 + signal when killed; -1 when past the deadline
    std::string out; // standard output
    std::string err; // standard error
};

struct Bounds {
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
    // RLIMIT_AS of the child; not applied in sanitizer builds, whose shadow
    // memory needs far more address space than any ceiling that means something.
    uint64_t memoryCeiling = uint64_t{1} << 30;
};

// argv[0] names a program in the build's bin folder; env adds or replaces variables.
BoundedRun runBounded(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const Bounds& bounds = {});

// The process's environment with extra variables added or replaced.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra);
// The strings as a null-terminated argument or environment vector.
std::vector<char*> pointers(std::vector<std::string>& strings);

// Lines of text that are not empty.
std::vector<std::string> linesOf(const std::string& text);

} // namespace lk::test
