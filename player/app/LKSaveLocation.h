#pragma once
// Where a game's saved values live: $XDG_DATA_HOME/larkspin/<id>/save.data, one
// folder per game, so that two games never read each other's values.
#include <optional>
#include <string>

// The folder name for a game: its bundle identifier, else its bundle name, else
// the name of its folder; made safe as one file name (no "/", never "." or "..",
// at most 255 bytes: longer names are cut at a character boundary and end in a
// hash of the whole name).
std::string LKSaveFolderName(const std::string& identifier, const std::string& bundleName,
                             const std::string& folderName);

// The folder's own name for a bundle path (the real name of "." or "dir/"),
// without ".app".
std::string LKBundleFolderName(const std::string& bundlePath);

// $XDG_DATA_HOME, else ~/.local/share; none when neither is an absolute path.
std::optional<std::string> LKDataHome();

// The save file in folder under dataHome/larkspin, creating the folders. When
// no file is there yet and one exists at the place earlier versions used
// (dataHome/<oldName>/save.data), that one is moved here first, with one line.
std::string LKPrepareSaveFile(const std::string& dataHome, const std::string& folder,
                              const std::string& oldName);
