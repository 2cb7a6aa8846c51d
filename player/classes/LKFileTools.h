#pragma once
// File-manager tools: zip and unzip through the system's zip programs, and folder
// creation that reports whether anything was there already.
#include <string>
#include <vector>

namespace lk {

class LKFileTools {
public:
    // Runs "/usr/bin/zip -r ARCHIVE NAME" in the folder holding source, where NAME is
    // source's last path component; a relative archive path is therefore taken from
    // that folder. Waits for the program; always returns true.
    static bool zipItemAtPath(const std::string& source, const std::string& archive);

    // Runs "/usr/bin/unzip ARCHIVE -d FOLDER" in the current working directory, FOLDER
    // being a fresh private one, then moves the regular files and folders it made into
    // destination (created when missing): links are never restored or followed and
    // files already there are kept. Waits for the program; always returns true.
    static bool unzipItemAtPath(const std::string& archive, const std::string& destination);

    // False when anything (even a dangling link) is at path, or creating the folder
    // fails; parents are not created.
    static bool createDirectoryIfNotExists(const std::string& path);

    // Starts program with arguments (no shell) in workingDirectory (the current one
    // when empty), stdin from /dev/null, and waits for it. Returns its exit status,
    // or -1 when it could not be started or did not exit normally.
    static int runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory = "");

    // An operand for a command line: one starting with "-" gets "./" in front, so it
    // can never be read as an option.
    static std::string safeOperand(const std::string& operand);

    // Path helpers with the platform's path-component rules: trailing "/" ignored.
    static std::string lastPathComponent(const std::string& path);
    static std::string deletingLastPathComponent(const std::string& path);
};

} // namespace lk
