#include "engine/audio/LKMusic.h"

#include <cstdlib>
#include <mutex>

#include "engine/audio/LKAudioContext.h"
#include "engine/core/LKHostServices.h"
#include "engine/services/LKGamePaths.h"
#include "platform/media/MusicStream.h"
#include "platform/threading/Log.h"

namespace {

LKMusicManager* sharedManager = nullptr;

// The stream thread uses the shared device, which is closed at exit: the
// stream goes first (handlers run in reverse order of registration, and the
// device's is registered when it opens, before this one).
void stopMusicAtExit() {
    if (sharedManager) sharedManager->music()->shutdown();
}

// Loads and plays a new track, after stopping the one that sounds.
int startTrack(LKMusic* music, const std::string& path, bool looping, bool stopFirst) {
    if (stopFirst) music->stop();
    music->initSound(path, looping);
    music->play();
    // The playing state is entered even when the load failed: play() then finds no track, and
    // isPlaying() answers false because it looks at the track, not the state.
    return LKMusicPlaying;
}

} // namespace

LKMusic::LKMusic() = default;

// Defined here because the unique_ptr needs the full MusicStream type, which the header only
// declares.
LKMusic::~LKMusic() = default;

void LKMusic::initSound(const std::string& path, bool looping) {
    if (!stream_) {
        if (path.empty()) return;
        stream_ = std::make_unique<lk::media::MusicStream>(LKAudioSharedDevice("LKMusic: alcOpenDevice"));
    }
    // The old track goes first, and hasTrack_ turns true only when a load succeeds, so after a
    // failed one currentMusic() is null.
    stream_->unload();
    hasTrack_ = false;
    if (path.empty()) return;
    hasTrack_ = stream_->load(lk::resolveGamePath(path), looping);
    if (!hasTrack_) lk::logFormat("Cannot play music %s: %s", path.c_str(), stream_->error().c_str());
}

void LKMusicShutdownShared() { stopMusicAtExit(); }

void LKMusic::shutdown() {
    hasTrack_ = false;
    stream_.reset();
}

void LKMusic::play() {
    if (auto* track = currentMusic()) {
        // A volume set while the track was not playing has only been stored, so it is handed to
        // the stream here.
        track->setVolume(volume);
        track->play();
    }
}

void LKMusic::pause() {
    if (auto* track = currentMusic()) {
        track->setVolume(volume);
        track->pause();
    }
}

void LKMusic::resume() {
    if (auto* track = currentMusic()) track->resume();
}

void LKMusic::stop() {
    if (auto* track = currentMusic()) track->stop();
}

// Without a track the value is dropped; while paused it waits for the next play.
void LKMusic::setVolume(float v) {
    auto* track = currentMusic();
    if (!track) return;
    volume = v;
    if (track->isPlaying()) track->setVolume(v);
}

bool LKMusic::isPlaying() const {
    auto* track = currentMusic();
    return track && track->isPlaying();
}

int LKMusicPlayingState::play(const std::string& path, bool looping) {
    if (path.empty()) return LKMusicPlaying;
    return startTrack(currentMusic, path, looping, true);
}

int LKMusicPlayingState::pause() {
    currentMusic->pause();
    return LKMusicPaused;
}

int LKMusicPlayingState::stop() {
    currentMusic->stop();
    return LKMusicStopped;
}

int LKMusicPausedState::play(const std::string& path, bool looping) {
    // An empty path means resume here; in the playing and stopped states it changes nothing.
    if (path.empty()) {
        currentMusic->resume();
        return LKMusicPlaying;
    }
    return startTrack(currentMusic, path, looping, true);
}

int LKMusicPausedState::pause() { return LKMusicPaused; }

int LKMusicPausedState::stop() {
    currentMusic->stop();
    return LKMusicStopped;
}

// Nothing sounds in this state, so startTrack skips the stop. pause and stop come from the base
// class and stay in this state.
int LKMusicStoppedState::play(const std::string& path, bool looping) {
    if (path.empty()) return LKMusicStopped;
    return startTrack(currentMusic, path, looping, false);
}

LKMusicManager::LKMusicManager() {
    states[LKMusicPlaying] = std::make_unique<LKMusicPlayingState>(&currentMusic);
    states[LKMusicPaused] = std::make_unique<LKMusicPausedState>(&currentMusic);
    states[LKMusicStopped] = std::make_unique<LKMusicStoppedState>(&currentMusic);
    currentState = states[LKMusicStopped].get();
}

LKMusicManager* LKMusicManager::sharedMusicManager() {
    static std::mutex classLock;
    std::lock_guard<std::mutex> hold(classLock);
    if (!sharedManager) {
        // The device first, so that its exit handler runs after ours.
        LKAudioSharedDevice("LKMusicManager: alcOpenDevice");
        sharedManager = new LKMusicManager;
        std::atexit(stopMusicAtExit);
    }
    return sharedManager;
}

// The code must be one of the three enum values: operator[] would insert a null state for another
// one.
void LKMusicManager::enter(int code) { currentState = states[code].get(); }

int LKMusicManager::currentCode() const {
    for (const auto& [code, state] : states)
        if (state.get() == currentState) return code;
    return LKMusicStopped;
}

void LKMusicManager::playMusic(const std::string& path, bool looping) {
    // From stopped, playMusic("a", true) returns 0 and the playing state takes over; after
    // pauseMusic, playMusic("", true) resumes "a".
    enter(currentState->play(path, looping));
}

void LKMusicManager::pauseMusic() { enter(currentState->pause()); }

void LKMusicManager::stopMusic() { enter(currentState->stop()); }

void LKMusicManager::setVolume(float v) { currentMusic.setVolume(v); }

bool LKMusicManager::isPlaying() const { return currentMusic.isPlaying(); }

void LKPlayAACFile(const char* path, int32_t loop) {
    // A null path acts as an empty one, so it resumes paused music. Only the low byte of loop
    // counts: 1 loops, 256 does not.
    LKMusicManager::sharedMusicManager()->playMusic(path ? path : "", (loop & 0xff) != 0);
}

void LKPauseAACFile() { LKMusicManager::sharedMusicManager()->pauseMusic(); }

void LKStopAACFile() { LKMusicManager::sharedMusicManager()->stopMusic(); }

void SetAACFileVolume(float volume) { LKMusicManager::sharedMusicManager()->setVolume(volume); }

int32_t IsAACFilePlaying() { return LKMusicManager::sharedMusicManager()->isPlaying() ? 1 : 0; }
