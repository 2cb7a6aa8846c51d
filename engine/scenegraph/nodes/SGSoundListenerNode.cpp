/*
 * Copies three number ports into the OpenAL listener. A context has just one listener, so with
 * several of these nodes the one computed last decides position and gain.
 */
#include "engine/scenegraph/nodes/SGSoundListenerNode.h"

#include <AL/al.h>

#include "engine/scenegraph/SGModuleKinds.h"

SGSoundListenerNode::SGSoundListenerNode() {
    struct Input {
        SGPort* port;
        float value;
    };
    // Over the centre of a 480 x 320 screen.
    for (Input input : {Input{&x, 240.0f}, Input{&y, 160.0f}, Input{&gain, 1.0f}}) {
        addInputPort(input.port, NUMBER);
        input.port->value.number = input.value;
    }
}

SGPort* SGSoundListenerNode::portForID(int32_t id) {
    switch (id) {
    case xID:
        return &x;
    case yID:
        return &y;
    case gainID:
        return &gain;
    default:
        return nullptr;
    }
}

void SGSoundListenerNode::compute() {
    float lx = x.getValue().number;
    float ly = y.getValue().number;
    float g = gain.getValue().number;
    // The listener sits 50 units off the plane z = 0, where the sound player node puts its
    // sources. A source that is not listener-relative is therefore still 50 units away when x and
    // y match.
    alListener3f(AL_POSITION, lx, ly, -50.0f);
    alListenerf(AL_GAIN, g);
}

namespace {

int soundListenerNode_new(lua_State* L) {
    return SGPushNewNode<SGSoundListenerNode>(L, "scenegraph.soundListenerNodeMT");
}

const luaL_Reg soundListenerNodeFunctions[] = {{"new", soundListenerNode_new}, {nullptr, nullptr}};

const SGConst_reg soundListenerNodeConstants[] = {
    {"x", SGSoundListenerNode::xID},
    {"y", SGSoundListenerNode::yID},
    {"gain", SGSoundListenerNode::gainID},
    {nullptr, 0},
};

} // namespace

const SGKindLib SGSoundListenerNodeLib = {soundListenerNodeFunctions, soundListenerNodeConstants};
