// The engine script loader: each input is written as engine64.luo and loaded
// with the player's bounds, as start-up and the checker do; nothing runs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/core/LKChunkHeader.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path script = lk::fuzz::runFolder("lk-fuzz-chunk") / "engine64.luo";
    std::ofstream(script, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    LKChunkLoadProblem(script.c_str());
    return 0;
}
