// Text and image textures against their floors: a changing score rendered by
// LKImageFromString against bare SDL2_ttf plus an upload, and a 1024 x 1024
// RGBA PNG loaded by LKLoadImageFromFile against SDL2_image plus an upload.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "platform/media/Fonts.h"
#include "platform/window/HiddenGLWindow.h"

namespace {

// Times two ways of getting a texture, from a string and from a PNG file, each through the engine
// and through the bare SDL library. Every benchmark calls window() first, because GL calls need a
// context; the window is made on the first call and kept until the process ends. upload is the GL
// half of both floors, and largePNG writes the picture that both loaders read. main does this
// preparation before the timed runs and has the larkspin and floor results set against each other.
lk::HiddenGLWindow& window() {
    static lk::HiddenGLWindow* shared = new lk::HiddenGLWindow(64, 64);
    return *shared;
}

// As each floor's pixels are laid out: SDL_ttf gives BGRA bytes, SDL_image's PNG RGBA.
GLuint upload(int width, int height, const void* pixels, int rowLength, GLenum format) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Rectangle textures take any width and height, as rendered text needs, and have no mipmaps,
    // so both filters are plain linear.
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The row length counts pixels, not bytes, which is why callers pass pitch / 4. A surface 70
    // pixels wide with a pitch of 288 bytes gives 72, and GL skips two padding pixels per row.
    // Without it, padded rows would come out slanted.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // The caller owns the texture and has to delete it.
    return texture;
}

void BM_ScoreText_larkspin(benchmark::State& state) {
    window();
    int n = 0;
    for (auto _ : state) {
        // The counter makes every string new within the loop, so no result kept for an earlier
        // text can be reused.
        std::string text = "Score: " + std::to_string(n++);
        SGImage* image = LKImageFromString(text.c_str(), "Arial", 12, 1);
        benchmark::DoNotOptimize(image->textureName);
        image->release();
    }
    // Waits after the timed loop, so GL work still queued is left out of this figure and does not
    // run into the next benchmark.
    glFinish();
}

void BM_ScoreText_floor(benchmark::State& state) {
    window();
    TTF_Init();
    // The font is found and opened once, so the loop times only rendering and upload.
    TTF_Font* font = TTF_OpenFont(lk::media::findFont("ArialMT")->file.c_str(), 12);
    int n = 0;
    for (auto _ : state) {
        std::string text = "Score: " + std::to_string(n++);
        SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
        GLuint texture = upload(surface->w, surface->h, surface->pixels, surface->pitch / 4, GL_BGRA);
        benchmark::DoNotOptimize(texture);
        glDeleteTextures(1, &texture);
        SDL_FreeSurface(surface);
    }
    glFinish();
    TTF_CloseFont(font);
}

const std::string& largePNG() {
    // The lambda runs on the first call only; later calls return the same path. The file stays in
    // the temporary directory and is written again by the next process.
    static std::string path = [] {
        std::string file = (std::filesystem::temp_directory_path() / "lk-bench-1024.png").string();
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 1024, 32, SDL_PIXELFORMAT_RGBA32);
        auto* pixels = static_cast<uint8_t*>(surface->pixels);
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x) {
                // Rows are pitch bytes apart, which may be more than 4 * 1024.
                uint8_t* p = pixels + y * surface->pitch + x * 4;
                // The casts keep the low eight bits: at x = 300, y = 20 red is 44, green is 20,
                // and blue is 312 cut to 56.
                p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y),
                p[2] = static_cast<uint8_t>(x ^ y);
                // Alpha does not wrap: the largest sum, 1023 + 1023, gives 2046 / 8 = 255.
                p[3] = static_cast<uint8_t>((x + y) / 8);
            }
        }
        IMG_SavePNG(surface, file.c_str());
        SDL_FreeSurface(surface);
        return file;
    }();
    return path;
}

void BM_Load1024PNG_larkspin(benchmark::State& state) {
    window();
    const std::string& path = largePNG();
    for (auto _ : state) {
        SGImage* image = LKLoadImageFromFile(path.c_str());
        benchmark::DoNotOptimize(image->textureName);
        image->release();
    }
    glFinish();
}

void BM_Load1024PNG_floor(benchmark::State& state) {
    window();
    const std::string& path = largePNG();
    for (auto _ : state) {
        SDL_Surface* surface = IMG_Load(path.c_str());
        // GL_RGBA fits because the file was saved from an RGBA32 surface with varying alpha.
        GLuint texture = upload(surface->w, surface->h, surface->pixels, surface->pitch / 4, GL_RGBA);
        benchmark::DoNotOptimize(texture);
        glDeleteTextures(1, &texture);
        SDL_FreeSurface(surface);
    }
    glFinish();
}

} // namespace

BENCHMARK(BM_ScoreText_larkspin)->Name("ScoreText/larkspin")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScoreText_floor)->Name("ScoreText/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load1024PNG_larkspin)->Name("Load1024PNG/larkspin")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load1024PNG_floor)->Name("Load1024PNG/floor")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // One-time work (the window, the test picture, font look-up) stays out of the timings.
    window();
    largePNG();
    LKImageFromString("warm", "Arial", 12, 1)->release();
    return lk::bench::runWithRatios(argc, argv, {{"larkspin", "floor"}});
}
