#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/LKMusic.h"
#include "engine/core/LKHostServices.h"
#include "platform/media/MusicStream.h"
#include "tests/engine/audio/wave/WaveOutput.h"
#include "tests/support/Engine.h"
#include "tests/support/SoundFiles.h"

namespace {

namespace wave = lk::test::wave;
using lk::test::tone;

// Full-scale sine: rms 0.707 of the amplitude.
constexpr double kSineRms = 0.7071 * 32767;

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class PlayerOutput : public ::testing::Test {
protected:
    PlayerOutput() {
        wave::holdDevice();
        // The ogg lasts two seconds and the caf half a second, so the caf can run out within a
        // test.
        lk::test::writeOgg(engine.dir().pathOf("tone.ogg"), 1, 44100, tone(44100 * 2, 1, 440, 0.5f));
        lk::test::writeCaf(engine.dir().pathOf("tone.caf"), lk::test::CafFormat{},
                           lk::test::bytesOf(tone(44100 / 2, 1, 660, 0.5f)));
        run("sg = scenegraph");
    }

    void run(const std::string& code) { EXPECT_TRUE(engine.run(code)) << engine.lastError(); }

    // A player of the named file, triggered once.
    void start(const std::string& player, const std::string& file) {
        // The trigger is set, computed and then cleared, which leaves the node ready without a
        // second start. The path is pasted into a single-quoted Lua string, so it must hold no
        // quote or backslash.
        run(player + " = sg.soundPlayerNode.new() local p = " + player + R"(
            p:setValueForPort(sg.sound.new(')" +
            engine.dir().pathOf(file) + R"('), p.sound, true)
            p:setValueForPort(true, p.trigger, true)
            p:compute()
            p:setValueForPort(false, p.trigger, true))");
    }

    lk::test::Engine engine;
};

TEST_F(PlayerOutput, TriggeredSoundsReachTheOutputAndStopSilencesThem) {
    for (const char* file : {"tone.ogg", "tone.caf"}) {
        SCOPED_TRACE(file);
        start("player", file);
        EXPECT_NEAR(wave::rms(wave::next(0.2)), 0.5 * kSineRms, 0.1 * kSineRms);
        run("player:setValueForPort(true, player.stop, true) player:compute()");
        EXPECT_EQ(engine.eval("player:valueForPort(player.playing)"), "0");
        EXPECT_EQ(wave::peak(wave::next(0.2, 0.1)), 0);
    }
}

TEST_F(PlayerOutput, AReleasedSourcePlaysToItsEnd) {
    start("player", "tone.caf");
    run("sg.soundPlayerNode.releaseSource(player) player = nil collectgarbage()");
    EXPECT_NEAR(wave::rms(wave::next(0.3)), 0.5 * kSineRms, 0.1 * kSineRms);
    // The 0.3 seconds measured above and this pause together exceed the half second of sound.
    pause(0.5);
    EXPECT_EQ(wave::peak(wave::next(0.2)), 0) << "the half-second sound has ended";
}

TEST_F(PlayerOutput, ListenerGainScalesEverything) {
    run("listener = sg.soundListenerNode.new() listener:setValueForPort(0.25, listener.gain, true) "
        "listener:compute()");
    start("player", "tone.ogg");
    // Amplitude 0.5 times listener gain 0.25 gives 0.125 of full scale.
    EXPECT_NEAR(wave::rms(wave::next(0.2)), 0.125 * kSineRms, 0.04 * kSineRms);
}

class MusicOutput : public ::testing::Test {
protected:
    MusicOutput() {
        wave::holdDevice();
        // The music calls name no player and act on shared state, so a test begins and ends with
        // playback stopped.
        LKStopAACFile();
        lk::test::writeWav(dir.pathOf("loud.wav"), 1, 44100, tone(44100 * 3, 1, 440, 0.5f));
        lk::test::writeWav(dir.pathOf("quiet.wav"), 1, 44100, tone(44100 * 3, 1, 330, 0.2f));
        lk::test::writeWav(dir.pathOf("short.wav"), 1, 44100, tone(44100 / 5, 1, 330, 0.5f));
    }
    ~MusicOutput() override { LKStopAACFile(); }

    std::string path(const char* name) const { return dir.pathOf(name); }

    // Waits until the stream thread has carried out the requests made so far.
    static void settle() {
        // Without a current track there is nothing to wait for.
        if (auto* track = LKMusicManager::sharedMusicManager()->music()->currentMusic())
            track->waitUntilIdle(2000);
    }

    lk::test::TempDir dir;
};

TEST_F(MusicOutput, PlayPauseResumeVolumeAndASecondTrack) {
    LKPlayAACFile(path("loud.wav").c_str(), 1);
    ASSERT_TRUE(wave::waitForSound());
    double loud = wave::rms(wave::next(0.2, 0.1));
    EXPECT_NEAR(loud, 0.5 * kSineRms, 0.1 * kSineRms);

    SetAACFileVolume(0.5f);
    settle();
    EXPECT_NEAR(wave::rms(wave::next(0.2, 0.1)), loud / 2, loud / 10) << "applied at once while playing";

    LKPauseAACFile();
    settle();
    EXPECT_EQ(wave::peak(wave::next(0.2, 0.1)), 0);
    // A volume set during the pause is stored but not applied to the paused track: after the
    // resume the level still matches 0.5, and 0.25 is first heard with the next track.
    SetAACFileVolume(0.25f);
    LKPlayAACFile(nullptr, 0);
    settle();
    EXPECT_NEAR(wave::rms(wave::next(0.2, 0.1)), loud / 2, loud / 10) << "resumed at the previous volume";

    LKPlayAACFile(path("quiet.wav").c_str(), 1);
    settle();
    // The amplitudes 0.2 and 0.5 give the factor 0.4, and the stored volume 0.25 brings the
    // expected level to a tenth of loud.
    EXPECT_NEAR(wave::rms(wave::next(0.2, 0.1)), loud * 0.4 * 0.25, loud / 20)
        << "the stored volume, new track";

    LKStopAACFile();
    settle();
    EXPECT_EQ(wave::peak(wave::next(0.2, 0.1)), 0);
    // The volume outlasts the track, so it is put back for later tests.
    SetAACFileVolume(1.0f);
}

TEST_F(MusicOutput, ATrackThatEndsFallsSilent) {
    LKPlayAACFile(path("short.wav").c_str(), 0);
    EXPECT_TRUE(wave::waitForSound());
    // Up to 200 pauses of 0.01 seconds give the 0.2 second sound about two seconds to end.
    for (int i = 0; i < 200 && IsAACFilePlaying(); ++i) pause(0.01);
    EXPECT_EQ(IsAACFilePlaying(), 0);
    EXPECT_EQ(wave::peak(wave::next(0.2, 0.05)), 0);
}

} // namespace
