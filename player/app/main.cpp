// larkspin-player: plays a game bundle in a window.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/LKChunkHeader.h"
#include "engine/services/LKGamePaths.h"
#include "engine/services/LKResources.h"
#include "engine/audio/LKAudioOutput.h"
#include "player/app/LKApplication.h"
#include "player/bundle/LKBundle.h"
#include "player/bundle/LKBundleCheck.h"
#include "player/app/LKFrameStats.h"
#include "player/app/LKGameView.h"
#include "player/bundle/LKLocalizedStrings.h"
#include "player/app/LKPlayerOptions.h"
#include "player/app/LKTimer.h"
#include "player/bundle/LKZippedGame.h"
#include "player/app/Larkspin_PlayerAppDelegate.h"
#include "player/classes/PlayerClasses.h"

#ifndef LK_VERSION
#define LK_VERSION "0.1.0"
#endif

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "larkspin-player: %s\n", message.c_str());
    return 1;
}

std::string executableDir() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}

// Prints and writes what the options ask for; false when the file cannot be written.
bool reportFrameStats(const LKFrameStats& stats, const lk::PlayerOptions& options) {
    double interval = LKTimer::latestInterval();
    LKFrameStats::Summary summary = stats.summary(interval);
    if (options.stats) std::fputs(LKFrameStats::text(summary).c_str(), stdout);
    if (options.statsFile.empty()) return true;
    FILE* file = std::fopen(options.statsFile.c_str(), "w");
    if (!file) return false;
    bool written = std::fputs(LKFrameStats::json(summary, interval).c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

// The process simply ends: the engine state is not torn down on quit.
[[noreturn]] void quit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv) {
    lk::PlayerOptions options;
    std::string error;
    if (!lk::parsePlayerOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "larkspin-player: %s\n%s", error.c_str(), lk::playerUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(lk::playerUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("larkspin-player %s\n", LK_VERSION);
        return 0;
    }

    std::string bundlePath = options.bundle;
    if (bundlePath.empty()) {
        if (options.check) return fail("--check needs a bundle");
        auto demo = lk::installedDemoPath(executableDir());
        if (!demo) return fail("no bundle given and no demo installed beside the program (see --help)");
        bundlePath = *demo;
    }
    // Extracted before any thread starts.
    if (LKIsZipArchive(bundlePath)) {
        LKZippedGame unpacked = LKOpenZippedGame(bundlePath);
        if (unpacked.folder.empty()) return fail(unpacked.error);
        bundlePath = unpacked.folder;
    }
    std::optional<lk::Bundle> bundle = lk::Bundle::open(bundlePath, &error);
    if (options.check) {
        if (!bundle) {
            std::printf("%s: %s\n", bundlePath.c_str(), error.c_str());
            return 1;
        }
        quit(LKPrintBundleCheck(LKCheckResources(bundle->resourcesPath()), options.bundle));
    }
    if (!bundle) return fail(error);

    // Before anything touches OpenAL: a machine without a sound device plays silently.
    LKAudioPrepareOutput();

    lk::Application& application = lk::Application::shared();
    application.installRunLoopWakeUp();
    if (options.quitAfter) application.terminateAfter(*options.quitAfter);

    auto engineScript = bundle->pathForResource(LKEngineFileName, "luo");
    if (!engineScript) {
        return fail(bundlePath + ": no engine script " + LKEngineFileName + ".luo in " +
                    bundle->resourcesPath());
    }
    std::string loadProblem = LKChunkLoadProblem(engineScript->c_str());
    if (!loadProblem.empty()) return fail("the engine script does not load: " + loadProblem);

    // The image loader finds its fallback picture there.
    lk::setResourcesPath(bundle->resourcesPath());
    if (auto strings = bundle->localizationTablePath(lk::userLanguage()))
        lk::setLocalizationTablePath(*strings);
    lk::registerPlayerClasses();
    lk::registerGameViewClass();

    auto delegate = std::make_unique<Larkspin_PlayerAppDelegate>(std::move(*bundle));
    if (!options.screenshot.empty()) delegate->enableScreenshot();
    // Frames may still be counted on the drawing thread while the stats are read at the end.
    static LKFrameStats frameStats;
    bool wantStats = options.stats || !options.statsFile.empty();
    if (wantStats) delegate->setFrameStats(&frameStats);
    delegate->setStartsFullScreen(options.fullScreen);
    if (options.scaleGiven) delegate->setScale(options.scale);
    if (!delegate->applicationDidFinishLaunching(&error)) return fail(error);

    application.run([&](const SDL_Event& event) { delegate->handleEvent(event); },
                    [&] { return delegate->idle(); });

    int status = application.status();
    if (!options.screenshot.empty() && !delegate->saveScreenshot(options.screenshot)) {
        std::fprintf(stderr, "larkspin-player: cannot write the screenshot %s\n", options.screenshot.c_str());
        status = 1;
    }
    if (wantStats && !reportFrameStats(frameStats, options)) {
        std::fprintf(stderr, "larkspin-player: cannot write the frame statistics %s\n",
                     options.statsFile.c_str());
        status = 1;
    }
    quit(status);
}
