#pragma once
// What a failed Box2D assertion throws.
#include <cstdint>
#include <string>

class b2Exception {
public:
    b2Exception(const char* expression, const char* file, int32_t line)
        : expression_(expression), file_(file), line_(line) {}

    // Writes "<file>:<line> assertion failed <expression>" to standard output.
    void Report() const;

    const std::string& expression() const { return expression_; }
    const std::string& file() const { return file_; }
    int32_t line() const { return line_; }

private:
    std::string expression_;
    std::string file_;
    int32_t line_;
};
