// Writes each input to a file and loads it with LKLoadImageFromFile. No GL
// context is made: the decoding is what is fuzzed, and without a context the
// side limit stays at its default, which keeps pictures within the fuzzer's
// memory limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "fuzz/FuzzSupport.h"

namespace {

const std::string& inputPath() {
    static const std::string path = (lk::fuzz::runFolder("lk-fuzz-image") / "input").string();
    return path;
}

} // namespace

// SDL2_image's JPEG decoder loses 16 bytes on some malformed files (its
// frames are not unwound, so only SDL's allocator shows). Our own surfaces
// are held by RAII and checked for leaks by the sanitizer tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = inputPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    if (SGImage* image = LKLoadImageFromFile(path.c_str())) {
        // A loaded image is never larger than a texture can be.
        if (image->width <= 0 || image->height <= 0 || image->width > 16384 || image->height > 16384)
            std::abort();
        image->release();
    }
    return 0;
}
