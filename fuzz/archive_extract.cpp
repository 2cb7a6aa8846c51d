// Extracts each input as a zipped game into a fresh folder, then checks that
// nothing was written beside that folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/services/LKExtract.h"
#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() {
    static const fs::path folder = lk::fuzz::runFolder("lk-fuzz-extract");
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& work = workFolder();
    const fs::path archive = work / "game.zip";
    const fs::path destination = work / "out";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::create_directory(destination);
    // libFuzzer reads its corpus by relative paths, so the working folder goes back.
    static const fs::path original = fs::current_path();
    if (chdir(destination.c_str()) != 0) std::abort();
    LK_ExtractGameAtPath(archive.c_str());
    if (chdir(original.c_str()) != 0) std::abort();
    fs::remove_all(destination);
    for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
        if (entry.path() != archive) std::abort();
    }
    return 0;
}
