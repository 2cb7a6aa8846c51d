#pragma once
// Paths a game opens inside its bundle. Games come from file systems that ignore
// letter case, so a path that does not exist as written is looked up again below
// a game root, one component at a time, ignoring ASCII case. Paths outside every
// root are never rewritten. Safe to call from any thread.
#include <string>

namespace lk {

// Adds a folder (a bundle or game project) below which paths may be resolved.
void addGameRoot(const std::string& folder);
void clearGameRoots();

// The path itself when it exists or lies outside every root; else the existing
// path that differs from it only in letter case, logged once per path; else the
// path unchanged.
std::string resolveGamePath(const std::string& path);

} // namespace lk
