#include "engine/scenegraph/nodes/SGSoundPlayerNode.h"

#include "engine/audio/SGSound.h"
#include "engine/scenegraph/SGModuleKinds.h"

namespace {

// The ports read here are registered as BOOLEAN and get their defaults through the boolean field,
// yet are read through integer, so a change to SGPortValue must keep the two fields in step.
bool isOn(SGPort& port) { return port.getValue().integer != 0; }

} // namespace

SGSoundPlayerNode::SGSoundPlayerNode() {
    addOutputPort(&playing, INTEGER);
    addInputPort(&sound, SOUND);
    struct Input {
        SGPort* port;
        SGPortValueType type;
        float number;
        int32_t flag;
    };
    // Each row uses either number or flag, as its type decides. With sourceRelative on by default,
    // x and y are offsets from the listener, so an untouched node plays at the listener's own
    // position.
    const Input inputs[] = {
        {&x, NUMBER, 0.0f, 0},
        {&y, NUMBER, 0.0f, 0},
        {&dx, NUMBER, 0.0f, 0},
        {&dy, NUMBER, 0.0f, 0},
        {&sourceRelative, BOOLEAN, 0, 1},
        {&volume, NUMBER, 1.0f, 0},
        {&pitch, NUMBER, 1.0f, 0},
        {&loop, BOOLEAN, 0, 0},
        {&trigger, BOOLEAN, 0, 0},
        {&stop, BOOLEAN, 0, 0},
        {&pause, BOOLEAN, 0, 0},
        {&resume, BOOLEAN, 0, 0},
    };
    for (const Input& input : inputs) {
        addInputPort(input.port, input.type);
        if (input.type == NUMBER) {
            input.port->value.number = input.number;
        } else {
            input.port->value.boolean = input.flag;
        }
    }
}

// A source still held goes back to the context here, or it would stay reserved with no node left
// to return it.
SGSoundPlayerNode::~SGSoundPlayerNode() { releaseSourceIfNeeded(); }

SGPort* SGSoundPlayerNode::portForID(int32_t id) {
    // The ID is the index, so this order and the PortID enum must change together: 0 is sound, 13
    // is playing. IDs outside that range give null.
    SGPort* ports[] = {&sound, &x,    &y,       &dx,   &dy,    &sourceRelative, &volume,
                       &pitch, &loop, &trigger, &stop, &pause, &resume,         &playing};
    return id >= 0 && id <= playingID ? ports[id] : nullptr;
}

// Returns the source already held, if there is one, so a repeated trigger keeps using it. The
// result is null when there is no current context or it yields no source, and compute then skips
// the trigger.
LKAudioSource* SGSoundPlayerNode::reserveSourceIfNeeded() {
    if (source == nullptr) {
        if (LKAudioContext* context = LKAudioContextCurrent()) source = LKAudioContextReserveSource(context);
    }
    return source;
}

void SGSoundPlayerNode::releaseSourceIfNeeded() {
    if (source == nullptr) return;
    LKAudioSourceRelease(source);
    // Clearing the pointer makes a second call do nothing, and tells compute that no source is
    // held.
    source = nullptr;
}

void SGSoundPlayerNode::queueSound() {
    // Once queued, the sound input is not even read again.
    if (buffersQueued != 0) return;
    auto* held = dynamic_cast<SGSound*>(sound.getValue().sound);
    if (held == nullptr) return;
    // A sound without buffers has nothing to queue; the source plays nothing.
    if (held->buffers != nullptr && held->bufferCount > 0) {
        LKAudioSourceQueue(source, held->buffers, held->bufferCount,
                           "SGSoundPlayerNode::compute: alSourceQueueBuffers");
    }
    buffersQueued = 1;
}

void SGSoundPlayerNode::compute() {
    dirty = 0;
    // The order settles inputs that are on together: resume acts after pause, and stop after both.
    // Without a source all three are passed over.
    if (source) {
        if (isOn(pause)) {
            alSourcePause(source->source);
            LKAudioCheckError("SGSoundPlayerNode::compute: alSourcePause");
        }
        if (isOn(resume)) {
            alSourcePlay(source->source);
            LKAudioCheckError("SGSoundPlayerNode::compute: alSourcePlay");
        }
        if (isOn(stop)) {
            alSourceStop(source->source);
            LKAudioCheckError("SGSoundPlayerNode::compute: alSourceStop");
            playing.value.integer = 0;
            releaseSourceIfNeeded();
        }
    }
    // The && keeps a source from being reserved unless the trigger is on.
    if (isOn(trigger) && reserveSourceIfNeeded()) {
        ALuint s = source->source;
        alSourcei(s, AL_LOOPING, isOn(loop) ? AL_TRUE : AL_FALSE);
        LKAudioCheckError("SGSoundPlayerNode::compute: alSourcei (AL_LOOPING)");
        // Buffers must be queued before alSourcePlay: a source with an empty queue stops at once,
        // and the state check at the end would give it back.
        queueSound();
        if (playing.value.integer != 0) {
            // A trigger during playback starts the sound over: the rewind returns the source to
            // its initial state before it is played again.
            alSourceRewind(s);
            LKAudioCheckError("SGSoundPlayerNode::compute: alSourceRewind");
            playing.value.integer = 0;
        }
        // The stored value: a connection to this port is not followed.
        alSourcei(s, AL_SOURCE_RELATIVE, sourceRelative.value.boolean != 0 ? AL_TRUE : AL_FALSE);
        LKAudioCheckError("SGSoundPlayerNode::compute: alSourcei (AL_SOURCE_RELATIVE)");
        alSourcePlay(s);
        LKAudioCheckError("SGSoundPlayerNode::compute: alSourcePlay");
        playing.value.integer = 1;
    } else if (playing.value.integer == 0 || source == nullptr) {
        // An idle node ends here without touching OpenAL. The code below uses source unchecked, so
        // this return must also cover a source given back by a script while playing was still 1.
        return;
    }
    ALuint s = source->source;
    alSource3f(s, AL_POSITION, x.getValue().number, y.getValue().number, 0.0f);
    alSource3f(s, AL_VELOCITY, dx.getValue().number, dy.getValue().number, 0.0f);
    alSourcef(s, AL_GAIN, volume.getValue().number);
    alSourcef(s, AL_PITCH, pitch.getValue().number);
    // The end of a sound is noticed only here, so playing can stay 1 until the first compute after
    // it. A looping source does not run out by itself.
    if (LKAudioSourceState(source) != AL_PLAYING) {
        playing.value.integer = 0;
        releaseSourceIfNeeded();
    }
}

namespace {

int soundPlayerNode_new(lua_State* L) {
    return SGPushNewNode<SGSoundPlayerNode>(L, "scenegraph.soundPlayerNodeMT");
}

// Anything but a player node handle as the last argument is ignored.
int soundPlayerNode_releaseSource(lua_State* L) {
    // Index -1 names no value on an empty stack, so the count is checked first.
    if (lua_gettop(L) == 0) return 0;
    auto* node = dynamic_cast<SGSoundPlayerNode*>(SGHandleObject(L, -1));
    if (node) node->releaseSourceIfNeeded();
    return 0;
}

const luaL_Reg soundPlayerNodeFunctions[] = {
    {"new", soundPlayerNode_new},
    {"releaseSource", soundPlayerNode_releaseSource},
    {nullptr, nullptr},
};

const SGConst_reg soundPlayerNodeConstants[] = {
    {"sound", SGSoundPlayerNode::soundID},
    {"x", SGSoundPlayerNode::xID},
    {"y", SGSoundPlayerNode::yID},
    {"dx", SGSoundPlayerNode::dxID},
    {"dy", SGSoundPlayerNode::dyID},
    {"sourceRelative", SGSoundPlayerNode::sourceRelativeID},
    {"volume", SGSoundPlayerNode::volumeID},
    {"pitch", SGSoundPlayerNode::pitchID},
    {"loop", SGSoundPlayerNode::loopID},
    {"trigger", SGSoundPlayerNode::triggerID},
    {"stop", SGSoundPlayerNode::stopID},
    {"pause", SGSoundPlayerNode::pauseID},
    {"resume", SGSoundPlayerNode::resumeID},
    {"playing", SGSoundPlayerNode::playingID},
    {nullptr, 0},
};

} // namespace

const SGKindLib SGSoundPlayerNodeLib = {soundPlayerNodeFunctions, soundPlayerNodeConstants};
