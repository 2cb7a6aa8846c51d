// larkspin-player: plays a game bundle in a window.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/LKAudioOutput.h"
#include "engine/bridge/LKLuaState.h"
#include "engine/core/LKChunkHeader.h"
#include "engine/core/LKState.h"
#include "engine/services/LKGamePaths.h"
#include "engine/services/LKResources.h"
#include "platform/media/LoopbackDevice.h"
#include "platform/threading/HeapRetention.h"
#include "platform/threading/Log.h"
#include "platform/threading/ProcessClock.h"
#include "player/app/LKApplication.h"
#include "player/app/LKBundleArgument.h"
#include "player/app/LKFrameStats.h"
#include "player/app/LKGameView.h"
#include "player/app/LKPlayerOptions.h"
#include "player/app/LKQuit.h"
#include "player/app/LKSaveLocation.h"
#include "player/app/LKTickSession.h"
#include "player/app/LKTimer.h"
#include "player/app/LKVideoRecording.h"
#include "player/app/Larkspin_PlayerAppDelegate.h"
#include "player/bundle/LKBundle.h"
#include "player/bundle/LKBundleCheck.h"
#include "player/bundle/LKLocalizedStrings.h"
#include "player/bundle/LKZippedGame.h"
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

// A zipped game's name: the bundle inside it, or the archive's own name when it
// holds the resources at its top (the extraction folder is named by a hash).
std::string zippedGameName(const std::string& archive, const std::string& extracted) {
    namespace fs = std::filesystem;
    fs::path cache = fs::path(LKZippedGameCacheFolder()).lexically_normal();
    if (fs::path(extracted).parent_path().lexically_normal() == cache)
        return fs::path(archive).stem().string();
    return LKBundleFolderName(extracted);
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

// A replay goes on this many ticks after its last event, so that what the event set off is seen.
constexpr long replayGraceTicks = 120;

// Sets up virtual time, input recording or replay, frames at ticks and the end
// after a number of ticks; false with error set when a file cannot be used.
bool prepareTickSession(const lk::PlayerOptions& options, LKVideoRecording* video, std::string* error) {
    lk::TickSession& session = lk::TickSession::shared();
    if (options.fixedStep) {
        lk::useVirtualProcessClock();
        session.setFixedStep(options.fixedStepPaced);
    }
    if (!options.recordInput.empty() && !session.recordTo(options.recordInput, error)) return false;
    if (!options.replay.empty()) {
        std::vector<LKInputEvent> events;
        if (!LKReadInputRecording(options.replay, &events, error)) return false;
        session.replay(std::move(events), replayGraceTicks);
    }
    for (const auto& [tick, path] : options.screenshotsAt) session.screenshotAt(tick, path);
    if (options.quitAfterTicks) session.quitAfterTicks(*options.quitAfterTicks);
    session.setOnEnd([video] {
        // The frames of ticks after the last are not the session's.
        if (video) video->stopTaking();
        lk::Application::shared().terminate(0);
    });
    if (options.failOnError) LK_SetErrorReportedHook([] { lk::Application::shared().terminate(1); });
    return true;
}

// The process simply ends: the engine state is not torn down on quit.
[[noreturn]] void quit(int status) { lk::quitProcess(status, nullptr); }

} // namespace

int main(int argc, char** argv) {
    lk::retainFreedHeapMemory();
    lk::PlayerOptions options;
    std::string error;
    if (!lk::parsePlayerOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "larkspin-player: %s; try --help\n", error.c_str());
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
        auto demo = lk::installedDemoPath(executableDir());
        if (!demo) return fail("no bundle given and no demo installed beside the program (see --help)");
        bundlePath = *demo;
    } else if (std::string problem = LKBundleArgumentProblem(bundlePath); !problem.empty()) {
        if (options.check) {
            std::printf("%s\n", problem.c_str());
            return 1;
        }
        return fail(problem);
    }
    // Extracted before any thread starts.
    std::string gameFolderName;
    if (LKIsZipArchive(bundlePath)) {
        LKZippedGame unpacked = LKOpenZippedGame(bundlePath);
        if (unpacked.folder.empty()) return fail(unpacked.error);
        gameFolderName = zippedGameName(bundlePath, unpacked.folder);
        bundlePath = unpacked.folder;
    }
    std::optional<lk::Bundle> bundle = lk::Bundle::open(bundlePath, &error);
    if (options.check) {
        if (!bundle) {
            std::printf("%s: %s\n", bundlePath.c_str(), error.c_str());
            return 1;
        }
        // Sounds are decoded into buffers of OpenAL Soft's silent backend: checking
        // opens no sound device and says nothing about sound output.
        setenv("ALSOFT_DRIVERS", "null", 1);
        LKBundleCheckReport report = LKCheckResources(bundle->resourcesPath());
        if (bundle->pathsForResourcesOfType("gameproj").empty())
            report.problems.push_back({bundle->resourcesPath(), LKNoGameProjectProblem});
        quit(LKPrintBundleCheck(report, options.bundle));
    }
    if (!bundle) return fail(error);

    // The sound of virtual time is rendered by the tick, not by a sound card.
    if (options.fixedStep) lk::media::useLoopbackDevice();
    static std::unique_ptr<LKVideoRecording> video;
    if (!options.recordVideo.empty()) {
        video = LKVideoRecording::create(options.recordVideo, options.fixedStep, &error);
        if (!video) return fail(error);
        LKVideoRecording* recording = video.get();
        lk::media::setLoopbackSink(
            [recording](const int16_t* samples, int frames) { recording->addSound(samples, frames); });
    }
    if (!prepareTickSession(options, video.get(), &error)) return fail(error);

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
    if (!gameFolderName.empty()) delegate->setGameFolderName(gameFolderName);
    if (!options.screenshot.empty()) delegate->enableScreenshot();
    // Frames may still be counted on the drawing thread while the stats are read at the end.
    static LKFrameStats frameStats;
    bool wantStats = options.stats || !options.statsFile.empty();
    if (wantStats) delegate->setFrameStats(&frameStats);
    delegate->setVideoRecording(video.get());
    delegate->setStartsFullScreen(options.fullScreen);
    if (options.scaleGiven) delegate->setScale(options.scale);
    if (!delegate->applicationDidFinishLaunching(&error)) return fail(error);

    application.run([&](const SDL_Event& event) { delegate->handleEvent(event); },
                    [&] { return delegate->idle(); });

    int status = application.status();
    if (video) {
        lk::media::setLoopbackSink(nullptr);
        if (!video->finish(&error)) {
            std::fprintf(stderr, "larkspin-player: %s\n", error.c_str());
            status = 1;
        } else if (long dropped = video->framesDropped()) {
            std::fprintf(stderr, "larkspin-player: video %s: %ld frames written, %ld dropped\n",
                         options.recordVideo.c_str(), video->framesWritten(), dropped);
        }
    }
    lk::TickSession& session = lk::TickSession::shared();
    if (session.screenshotFailed()) status = 1;
    for (const std::string& path : session.screenshotsNotTaken()) {
        std::fprintf(stderr, "larkspin-player: no frame was shown at the tick of the screenshot %s\n",
                     path.c_str());
        status = 1;
    }
    if (!options.screenshot.empty() && !delegate->saveScreenshot(options.screenshot)) {
        std::fprintf(stderr, "larkspin-player: cannot write the screenshot %s\n", options.screenshot.c_str());
        status = 1;
    }
    if (wantStats && !reportFrameStats(frameStats, options)) {
        std::fprintf(stderr, "larkspin-player: cannot write the frame statistics %s\n",
                     options.statsFile.c_str());
        status = 1;
    }
    lk::quitProcess(status, delegate->luaState());
}
