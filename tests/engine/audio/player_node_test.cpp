#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/audio/LKAudioContext.h"
#include "engine/audio/SGSound.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGSoundListenerNode.h"
#include "engine/scenegraph/nodes/SGSoundPlayerNode.h"
#include "tests/support/Capture.h"
#include "tests/support/Engine.h"
#include "tests/support/SoundFiles.h"

namespace {

// The value starts at -1 because a failed OpenAL query leaves it untouched, and 0 would pass for
// AL_FALSE or an empty queue.
ALint sourceInt(LKAudioSource* entry, ALenum parameter) {
    ALint value = -1;
    alGetSourcei(entry->source, parameter, &value);
    return value;
}

// Waits (bounded) until the source no longer plays.
bool waitUntilStopped(LKAudioSource* entry) {
    // 400 rounds of 5 ms give at least two seconds, ample for the 0.05 s sounds the tests wait
    // for.
    for (int i = 0; i < 400 && LKAudioSourceState(entry) == AL_PLAYING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return LKAudioSourceState(entry) != AL_PLAYING;
}

// This fills the boolean member, so it suits flag ports such as trigger, loop, stop and pause.
// Number ports like x and volume need value.number and are set by hand.
void set(SGPort& port, int32_t flag) {
    SGPortValue value{};
    value.boolean = flag;
    port.setValue(value);
}

class PlayerNode : public ::testing::Test {
protected:
    // The order matters: the player goes first, then the sounds, and the context last, because
    // deleting OpenAL buffers needs a current context.
    ~PlayerNode() override {
        node->release();
        for (SGSound* sound : sounds) sound->release();
        LKAudioContextClose(context);
    }

    // A sound of silence lasting the given seconds at 8 kHz mono.
    SGSound* silence(float seconds) {
        sounds.push_back(lk::test::silentSound(seconds));
        return sounds.back();
    }

    // The caller owns the returned player and must release it, or store it in node for the fixture
    // to release.
    SGSoundPlayerNode* playerWith(SGSound* sound) {
        auto* player = new SGSoundPlayerNode;
        player->sound.setSound(sound);
        return player;
    }

    int32_t playing() const { return node->playing.value.integer; }

    // Members are initialised in this order and need it: silence() generates a buffer, which takes
    // an open context, and adds to sounds, which must exist before node is built.
    LKAudioContext* context = LKAudioContextOpen();
    std::vector<SGSound*> sounds;
    SGSoundPlayerNode* node = playerWith(silence(10));
};

TEST_F(PlayerNode, PortsAndDefaults) {
    // Port numbers run from 0 for sound to 13 for playing; a number on either side of that range
    // gives null.
    EXPECT_EQ(node->portForID(0), &node->sound);
    EXPECT_EQ(node->portForID(13), &node->playing);
    EXPECT_EQ(node->portForID(14), nullptr);
    EXPECT_EQ(node->portForID(-1), nullptr);
    EXPECT_EQ(node->sourceRelative.value.boolean, 1);
    EXPECT_EQ(node->volume.value.number, 1.0f);
    EXPECT_EQ(node->pitch.value.number, 1.0f);
    EXPECT_EQ(node->trigger.value.boolean, 0);
    EXPECT_EQ(node->playing.type, INTEGER);
    EXPECT_EQ(node->source, nullptr);
}

TEST_F(PlayerNode, TriggerQueuesOncePlaysAndRetriggerRewinds) {
    set(node->trigger, 1);
    set(node->loop, 1);
    node->compute();
    ASSERT_NE(node->source, nullptr);
    // A held source has reserved at 1; giving it back sets it to 0, as the stop and pause test
    // checks.
    EXPECT_EQ(node->source->reserved, 1u);
    EXPECT_EQ(sourceInt(node->source, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(sourceInt(node->source, AL_LOOPING), AL_TRUE);
    EXPECT_EQ(sourceInt(node->source, AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(LKAudioSourceState(node->source), AL_PLAYING);
    EXPECT_EQ(playing(), 1);
    EXPECT_EQ(node->dirty, 0u);

    // 50 ms at 8 kHz is about 400 samples, which moves the play position on before the second
    // compute.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ALint offset = sourceInt(node->source, AL_SAMPLE_OFFSET);
    LKAudioSource* held = node->source;
    // The trigger is still 1, so this compute triggers again on the source already held.
    node->compute();
    EXPECT_EQ(node->source, held);
    EXPECT_EQ(sourceInt(held, AL_BUFFERS_QUEUED), 1) << "no second queueing";
    // The source plays on after the rewind, so its position is compared with the earlier one and
    // not with 0.
    EXPECT_LE(sourceInt(held, AL_SAMPLE_OFFSET), offset) << "rewound";
    EXPECT_EQ(playing(), 1);
}

TEST_F(PlayerNode, InputsReachTheSourceAndTheStoredRelativeFlagIsUsed) {
    auto* upstream = new SGAttributeNode(BOOLEAN);
    // The port's stored value stays at its default of 1, and that is what the source must show
    // despite the connection.
    node->sourceRelative.connectTo(&upstream->value);
    set(node->trigger, 1);
    SGPortValue v{};
    v.number = 3;
    node->x.setValue(v);
    v.number = 0.5f;
    node->volume.setValue(v);
    node->compute();
    EXPECT_EQ(sourceInt(node->source, AL_SOURCE_RELATIVE), AL_TRUE) << "connection not followed";
    ALfloat position[3], gain = 0;
    alGetSourcefv(node->source->source, AL_POSITION, position);
    alGetSourcef(node->source->source, AL_GAIN, &gain);
    EXPECT_EQ(position[0], 3.0f);
    EXPECT_EQ(gain, 0.5f);
    upstream->release();
}

TEST_F(PlayerNode, StopAndPauseGiveTheSourceBack) {
    for (bool stop : {true, false}) {
        // The destructor releases node, so a released player must be replaced at once. A new one
        // also starts each round with no source and nothing queued.
        node->release();
        node = playerWith(sounds[0]);
        SGPort* control = stop ? &node->stop : &node->pause;
        set(node->trigger, 1);
        node->compute();
        // The pointer is kept because compute clears node->source, while the source itself lives
        // on and can still be inspected.
        LKAudioSource* held = node->source;
        ASSERT_NE(held, nullptr);
        set(node->trigger, 0);
        set(*control, 1);
        node->compute();
        EXPECT_EQ(node->source, nullptr);
        EXPECT_EQ(held->reserved, 0u);
        EXPECT_EQ(playing(), 0);
        EXPECT_EQ(LKAudioSourceState(held), stop ? AL_STOPPED : AL_PAUSED);
    }
}

TEST_F(PlayerNode, EndedSoundIsNoticedAndALaterTriggerQueuesNothing) {
    node->sound.setSound(silence(0.05f));
    set(node->trigger, 1);
    node->compute();
    LKAudioSource* held = node->source;
    ASSERT_TRUE(waitUntilStopped(held));
    set(node->trigger, 0);
    // The node learns that the sound has ended only when it computes again.
    node->compute();
    EXPECT_EQ(node->source, nullptr);
    EXPECT_EQ(playing(), 0);

    set(node->trigger, 1);
    node->compute();
    // The count from the first trigger stays, so the second trigger queues no buffer on the source
    // it reserves.
    EXPECT_EQ(node->buffersQueued, 1);
    EXPECT_EQ(node->source, nullptr) << "plays nothing, stops at once and is given back";
    EXPECT_EQ(playing(), 0);
}

TEST_F(PlayerNode, ASoundThatHasFinishedIsDeletedWithItsBuffer) {
    // The sound is built by hand because silence() would list it for the fixture, which would then
    // release it a second time.
    auto* buffers = new uint32_t[1];
    alGenBuffers(1, buffers);
    std::vector<int16_t> samples(400);
    alBufferData(buffers[0], AL_FORMAT_MONO16, samples.data(), 800, 8000);
    // The name is copied out because it is checked after the sound has been deleted.
    ALuint name = buffers[0];
    auto* brief = new SGSound(buffers, 1);
    node->sound.setSound(brief);
    set(node->trigger, 1);
    node->compute();
    ASSERT_TRUE(waitUntilStopped(node->source));
    set(node->trigger, 0);
    node->compute();
    node->sound.setSound(sounds[0]);
    auto out = lk::test::captureStdout();
    brief->release();
    // OpenAL refuses to delete a buffer that is still queued on a source, so empty output shows
    // that the finished source had let go of it.
    EXPECT_EQ(out.text(), "");
    EXPECT_FALSE(alIsBuffer(name));
}

TEST_F(PlayerNode, ExhaustedPoolIgnoresTheTrigger) {
    std::vector<SGSoundPlayerNode*> others;
    // Thirty-two players, each holding a playing source, use up the pool, so the fixture's player
    // is left without one.
    for (int i = 0; i < 32; ++i) {
        others.push_back(playerWith(sounds[0]));
        set(others.back()->trigger, 1);
        others.back()->compute();
    }
    set(node->trigger, 1);
    node->compute();
    EXPECT_EQ(node->source, nullptr);
    EXPECT_EQ(playing(), 0);
    for (SGSoundPlayerNode* other : others) other->release();
}

TEST_F(PlayerNode, ReleasedOrDestroyedPlayersPlayOnAndHoldTheirSource) {
    set(node->trigger, 1);
    node->compute();
    LKAudioSource* held = node->source;
    // This gives up the source without stopping it. With no source to ask, the next compute leaves
    // playing at 1.
    node->releaseSourceIfNeeded();
    set(node->trigger, 0);
    node->compute();
    EXPECT_EQ(node->source, nullptr);
    EXPECT_EQ(playing(), 1) << "keeps its last value";
    EXPECT_EQ(LKAudioSourceState(held), AL_PLAYING);

    SGSoundPlayerNode* brief = playerWith(silence(0.05f));
    set(brief->trigger, 1);
    brief->compute();
    LKAudioSource* briefSource = brief->source;
    brief->release();
    EXPECT_EQ(LKAudioSourceState(briefSource), AL_PLAYING);
    // A source whose player is gone still counts as taken while it plays, so the pool hands out a
    // different one. Once it has stopped, the pool offers it again.
    LKAudioSource* next = LKAudioContextReserveSource(context);
    EXPECT_NE(next, briefSource);
    EXPECT_NE(next, held);
    ASSERT_TRUE(waitUntilStopped(briefSource));
    EXPECT_EQ(LKAudioContextReserveSource(context), briefSource);
    LKAudioSourceRelease(next);
}

TEST_F(PlayerNode, OpenALErrorsArePrintedWithTheirLabel) {
    // No buffer was generated under this name, so both queueing and deleting it fail with 40961,
    // AL_INVALID_NAME.
    auto* bogus = new uint32_t[1]{0xdead};
    auto* broken = new SGSound(bogus, 1);
    node->sound.setSound(broken);
    set(node->trigger, 1);
    auto out = lk::test::captureStdout();
    node->compute();
    broken->release();
    node->release();
    // The fixture's destructor needs a live player to release.
    node = playerWith(sounds[0]);
    EXPECT_EQ(out.text(), "OpenAL error 40961 in call to SGSoundPlayerNode::compute: alSourceQueueBuffers\n"
                          "OpenAL error 40961 in call to ~SGSound: alDeleteBuffers\n");
}

TEST(ListenerNode, DefaultsPutTheListenerOverTheScreenCentre) {
    LKAudioContext* context = LKAudioContextOpen();
    auto* listener = new SGSoundListenerNode;
    EXPECT_EQ(listener->portForID(3), nullptr);
    listener->compute();
    ALfloat position[3], gain = 0;
    alGetListenerfv(AL_POSITION, position);
    alGetListenerf(AL_GAIN, &gain);
    // (240, 160) is the middle of a 480 by 320 area.
    EXPECT_EQ(position[0], 240.0f);
    EXPECT_EQ(position[1], 160.0f);
    EXPECT_EQ(position[2], -50.0f);
    EXPECT_EQ(gain, 1.0f);
    listener->release();
    LKAudioContextClose(context);
}

TEST(SoundNodesScript, ClassTablesAndReleaseSource) {
    lk::test::Engine engine;
    lk::test::writeCaf(engine.dir().pathOf("s.caf"), lk::test::CafFormat{},
                       lk::test::bytesOf(lk::test::tone(80000, 1, 300, 0.1f)));
    // ipairs counts from 1 and ports from 0, hence id - 1: "playing" is the 14th name and port 13.
    // The releaseSource calls with no argument, a listener or a string must not raise an error,
    // since that would fail the run.
    EXPECT_TRUE(engine.run(R"(
        local sg = scenegraph
        local names = {"sound", "x", "y", "dx", "dy", "sourceRelative", "volume", "pitch", "loop",
                       "trigger", "stop", "pause", "resume", "playing"}
        for id, name in ipairs(names) do assert(sg.soundPlayerNode[name] == id - 1, name) end
        assert(sg.soundListenerNode.x == 0 and sg.soundListenerNode.y == 1 and sg.soundListenerNode.gain == 2)
        local player = sg.soundPlayerNode.new()
        local listener = sg.soundListenerNode.new()
        assert(player.playing == 13 and listener.gain == 2 and player.releaseSource)
        assert(listener:valueForPort(listener.x) == 240 and listener:valueForPort(listener.gain) == 1)
        listener:compute()
        player:setValueForPort(sg.sound.new(')" +
                           engine.dir().pathOf("s.caf") + R"('), player.sound, true)
        player:setValueForPort(true, player.trigger, true)
        player:compute()
        assert(player:valueForPort(player.playing) == 1)
        sg.soundPlayerNode.releaseSource(player)
        sg.soundPlayerNode.releaseSource()
        sg.soundPlayerNode.releaseSource(listener)
        sg.soundPlayerNode.releaseSource("x", 1, player)
        player:setValueForPort(false, player.trigger, true)
        player:compute()
        assert(player:valueForPort(player.playing) == 1)
    )")) << engine.lastError();
}

} // namespace
