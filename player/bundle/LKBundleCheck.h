#pragma once
// The bundle checker: loads every file of a game's resources folder and game
// project with the readers the game itself uses, without a window, and lists
// what fails. For game makers, before they ship.
#include <string>
#include <vector>

struct LKBundleProblem {
    std::string path;
    std::string what;
};

struct LKBundleCheckReport {
    std::vector<LKBundleProblem> problems;
    size_t filesChecked = 0;
};

LKBundleCheckReport LKCheckResources(const std::string& resourcesFolder);

// Prints one line per problem and a summary; returns the exit status (0 when all load).
int LKPrintBundleCheck(const LKBundleCheckReport& report, const std::string& bundle);
