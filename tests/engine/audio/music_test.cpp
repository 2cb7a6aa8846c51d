#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/LKAudioContext.h"
#include "engine/audio/LKMusic.h"
#include "engine/core/LKHostServices.h"
#include "platform/media/MusicStream.h"
#include "tests/support/Capture.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"

namespace {

using lk::test::tone;

// Waits (bounded) for the condition.
template <class Condition> bool eventually(Condition condition) {
    // Gives up after 600 pauses of 5 ms, about 3 s. The condition is evaluated once more for the
    // result, so it must bear repeated calls.
    for (int i = 0; i < 600 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

class Music : public ::testing::Test {
protected:
    // Stops whatever was left playing, since the manager outlives each test. short.wav holds 22050
    // / 10 = 2205 mono samples, 0.1 s, so that tests can wait for its end.
    Music() {
        LKStopAACFile();
        lk::test::writeWav(dir.pathOf("long.wav"), 2, 22050, tone(22050 * 20, 2, 440, 0.3f, 22050));
        lk::test::writeWav(dir.pathOf("short.wav"), 1, 22050, tone(22050 / 10, 1, 440, 0.3f, 22050));
    }
    // Runs before the member dir is destroyed, so the music stops while its files' directory
    // object still exists.
    ~Music() override { LKStopAACFile(); }

    int state() const { return manager->currentCode(); }
    std::string path(const char* name) const { return dir.pathOf(name); }

    LKMusicManager* manager = LKMusicManager::sharedMusicManager();
    lk::test::TempDir dir;
};

TEST_F(Music, OneSharedManager) {
    // Each thread writes only its own slot, and the slots are read after every join, so no lock is
    // needed.
    LKMusicManager* seen[8] = {};
    std::thread threads[8];
    for (int i = 0; i < 8; ++i)
        threads[i] = std::thread([&seen, i] { seen[i] = LKMusicManager::sharedMusicManager(); });
    for (auto& thread : threads) thread.join();
    for (LKMusicManager* one : seen) EXPECT_EQ(one, manager);
}

TEST_F(Music, StateTable) {
    struct Step {
        const char* what;
        int state;
        int playing;
    };
    // Each step starts from the state the previous one left, so the order of the calls below is
    // part of the test. A null or empty path resumes a paused track and otherwise changes nothing.
    auto check = [&](const Step& step) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(state(), step.state);
        EXPECT_EQ(IsAACFilePlaying(), step.playing);
    };
    LKPlayAACFile(nullptr, 1);
    check({"empty play while stopped", LKMusicStopped, 0});
    LKPauseAACFile();
    check({"pause while stopped", LKMusicStopped, 0});
    LKStopAACFile();
    check({"stop while stopped", LKMusicStopped, 0});
    LKPlayAACFile(path("long.wav").c_str(), 1);
    check({"play a path", LKMusicPlaying, 1});
    LKPlayAACFile("", 0);
    check({"empty play while playing", LKMusicPlaying, 1});
    LKPauseAACFile();
    check({"pause", LKMusicPaused, 0});
    LKPauseAACFile();
    check({"pause while paused", LKMusicPaused, 0});
    LKPlayAACFile(nullptr, 0);
    check({"empty play resumes", LKMusicPlaying, 1});
    LKPauseAACFile();
    LKPlayAACFile(path("long.wav").c_str(), 0);
    check({"a path while paused starts it", LKMusicPlaying, 1});
    LKStopAACFile();
    check({"stop", LKMusicStopped, 0});
    LKPlayAACFile(path("long.wav").c_str(), 0);
    LKPauseAACFile();
    LKStopAACFile();
    check({"stop while paused", LKMusicStopped, 0});
}

TEST_F(Music, AFileThatCannotBeOpenedStillMovesToPlaying) {
    lk::test::TempDir folder;
    folder.write("broken.m4a", std::string(500, 'x'));
    for (std::string name : {"missing.mp3", "broken.m4a"}) {
        std::string file = folder.pathOf(name);
        // Captured afresh for each file, so that exactly one line, naming that file, is expected
        // per failed open.
        auto err = lk::test::captureStderr();
        LKPlayAACFile(file.c_str(), 1);
        std::string text = err.text();
        EXPECT_EQ(lk::test::countOf(text, "\n"), 1) << text;
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_EQ(state(), LKMusicPlaying);
        EXPECT_EQ(IsAACFilePlaying(), 0);
    }
}

TEST_F(Music, ATrackThatEndsLeavesThePlayingState) {
    LKPlayAACFile(path("short.wav").c_str(), 0);
    EXPECT_EQ(IsAACFilePlaying(), 1);
    EXPECT_TRUE(eventually([] { return IsAACFilePlaying() == 0; }));
    // Reaching the end changes only IsAACFilePlaying; the state code stays at playing until a call
    // moves it, so pause and resume still go through their usual states.
    EXPECT_EQ(state(), LKMusicPlaying);
    LKPauseAACFile();
    EXPECT_EQ(state(), LKMusicPaused);
    LKPlayAACFile(nullptr, 0);
    EXPECT_EQ(state(), LKMusicPlaying);
    // A track wrongly restarted by the resume would still be sounding after 50 ms, as it lasts 100
    // ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(IsAACFilePlaying(), 0) << "an ended track plays nothing on resume";
}

TEST_F(Music, ALoopingTrackGoesOn) {
    // The low byte of 0x101 is 1, so the track loops and is still playing after 300 ms, three
    // times its length. The low byte of 0x100 is 0, so it plays once although the whole number is
    // not zero.
    LKPlayAACFile(path("short.wav").c_str(), 0x101);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(IsAACFilePlaying(), 1);
    LKPlayAACFile(path("short.wav").c_str(), 0x100);
    EXPECT_TRUE(eventually([] { return IsAACFilePlaying() == 0; })) << "only the low byte is the flag";
}

TEST_F(Music, VolumeNeedsATrackAndWaitsWhilePaused) {
    LKMusic* music = manager->music();
    // An earlier test in the same process may have left a track loaded, so the case without one is
    // checked only when it applies.
    if (!music->currentMusic()) {
        SetAACFileVolume(0.5f);
        EXPECT_EQ(music->volume, 1.0f) << "lost without a track";
    }
    LKPlayAACFile(path("long.wav").c_str(), 1);
    SetAACFileVolume(0.7f);
    EXPECT_EQ(music->volume, 0.7f);
    LKPauseAACFile();
    SetAACFileVolume(0.3f);
    EXPECT_EQ(music->volume, 0.3f);
    // Restores full volume for later tests, which share this manager.
    SetAACFileVolume(1.0f);
}

TEST(MusicFormats, CommonTypesPlay) {
    lk::test::TempDir dir;
    std::string wav = dir.pathOf("tone.wav");
    lk::test::writeWav(wav, 2, 44100, tone(44100 / 5, 2, 440, 0.3f));
    lk::test::writeOgg(dir.pathOf("tone.ogg"), 2, 44100, tone(44100 / 5, 2, 440, 0.3f));
    std::vector<std::string> files = {wav, dir.pathOf("tone.ogg")};
    for (const char* extension : {"m4a", "mp3", "flac"}) {
        std::string out = dir.pathOf(std::string("tone.") + extension);
        // Overwrites without asking and never reads standard input, so the conversion cannot hang
        // the test waiting for an answer.
        std::string command = "ffmpeg -loglevel error -nostdin -y -i '" + wav + "' '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        files.push_back(out);
    }
    lk::media::MusicStream stream(LKAudioSharedDevice("test"));
    // One stream loads every file in turn. Each tone lasts 44100 / 5 = 8820 frames, 0.2 s, so the
    // check at 50 ms falls well inside it.
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(stream.load(file, false)) << stream.error();
        stream.play();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(stream.isPlaying());
        EXPECT_TRUE(eventually([&] { return !stream.isPlaying(); })) << "played to its end";
    }
}

} // namespace
