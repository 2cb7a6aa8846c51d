#pragma once
// Background music: one track at a time, behind a small state machine so that
// play, pause and stop requests always land on a defined transition.
#include <map>
#include <memory>
#include <string>

namespace lk::media {
class MusicStream;
}

// The one music player: a streamed track and the volume it plays at.
class LKMusic {
public:
    LKMusic();
    ~LKMusic();
    LKMusic(const LKMusic&) = delete;
    LKMusic& operator=(const LKMusic&) = delete;

    void initSound(const std::string& path, bool looping);
    void play();
    void pause();
    void resume();
    void stop();
    void setVolume(float v);
    bool isPlaying() const;
    // Ends the stream and its thread, for the end of the process.
    void shutdown();

    // Null before the first track, and after a track that could not be loaded.
    lk::media::MusicStream* currentMusic() const { return hasTrack_ ? stream_.get() : nullptr; }
    float volume = 1.0f;

private:
    std::unique_ptr<lk::media::MusicStream> stream_;
    bool hasTrack_ = false;
};

// Ends the shared music player's stream and thread, if there is one; for the end
// of the process, before the output device closes.
void LKMusicShutdownShared();

enum LKMusicStateCode { LKMusicPlaying = 0, LKMusicPaused = 1, LKMusicStopped = 2 };

// Each operation returns the code of the next state.
class LKMusicState {
public:
    explicit LKMusicState(LKMusic* music) : currentMusic(music) {}
    virtual ~LKMusicState() = default;
    virtual int play(const std::string&, bool) { return LKMusicStopped; }
    virtual int pause() { return LKMusicStopped; }
    virtual int stop() { return LKMusicStopped; }

    LKMusic* currentMusic;
};

class LKMusicPlayingState : public LKMusicState {
public:
    using LKMusicState::LKMusicState;
    int play(const std::string& path, bool looping) override;
    int pause() override;
    int stop() override;
};

class LKMusicPausedState : public LKMusicState {
public:
    using LKMusicState::LKMusicState;
    int play(const std::string& path, bool looping) override;
    int pause() override;
    int stop() override;
};

class LKMusicStoppedState : public LKMusicState {
public:
    using LKMusicState::LKMusicState;
    int play(const std::string& path, bool looping) override;
};

class LKMusicManager {
public:
    // Created on the first call, under a lock; lives until the process ends.
    static LKMusicManager* sharedMusicManager();

    void playMusic(const std::string& path, bool looping);
    void pauseMusic();
    void stopMusic();
    void setVolume(float v);
    bool isPlaying() const;

    LKMusic* music() { return &currentMusic; }
    int currentCode() const;

private:
    LKMusicManager();
    void enter(int code);

    LKMusic currentMusic;
    LKMusicState* currentState;
    std::map<int, std::unique_ptr<LKMusicState>> states;
};
