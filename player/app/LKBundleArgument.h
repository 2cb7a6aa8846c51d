#pragma once
// What is wrong with the path given as the game to play, in words a game maker
// can act on, before the bundle itself is opened.
#include <string>

// Empty when path is a folder or a zip archive; otherwise one line: nothing
// there, a plain file, a ".zip" file that is no zip archive, or an empty path.
std::string LKBundleArgumentProblem(const std::string& path);
