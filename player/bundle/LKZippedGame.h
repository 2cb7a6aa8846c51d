#pragma once
// Zipped games: an archive holding a ".app" bundle or a resources folder is
// checked, extracted once into the user's cache folder (named by the archive's
// content hash) and played from there. Runs before any other thread starts.
#include <string>

struct LKZippedGame {
    std::string folder; // the bundle or resources folder to play; empty on failure
    std::string error;  // one line saying why the archive was refused
};

// Whether a path names a zip archive (by its first bytes, not its suffix).
bool LKIsZipArchive(const std::string& path);

// The cache below which archives are extracted: $XDG_CACHE_HOME/larkspin, or
// ~/.cache/larkspin.
std::string LKZippedGameCacheFolder();

LKZippedGame LKOpenZippedGame(const std::string& archivePath);
