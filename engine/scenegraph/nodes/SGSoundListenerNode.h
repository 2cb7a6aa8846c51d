#pragma once
// Places the OpenAL listener over the screen and sets the master gain.
#include "engine/scenegraph/SGNode.h"

class SGSoundListenerNode : public SGNode {
public:
    enum PortID { xID = 0, yID = 1, gainID = 2 };
    SGSoundListenerNode();
    void compute() override;
    SGPort* portForID(int32_t id) override;

    SGPort x;
    SGPort y;
    SGPort gain;
};
