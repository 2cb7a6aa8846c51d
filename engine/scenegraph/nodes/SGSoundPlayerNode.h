#pragma once
// Plays one sound on a source reserved from the current audio context while
// it sounds. Its control inputs are levels, looked at in every compute.
#include "engine/audio/LKAudioContext.h"
#include "engine/scenegraph/SGNode.h"

class SGSoundPlayerNode : public SGNode {
public:
    enum PortID {
        soundID = 0,
        xID = 1,
        yID = 2,
        dxID = 3,
        dyID = 4,
        sourceRelativeID = 5,
        volumeID = 6,
        pitchID = 7,
        loopID = 8,
        triggerID = 9,
        stopID = 10,
        pauseID = 11,
        resumeID = 12,
        playingID = 13,
    };
    SGSoundPlayerNode();
    ~SGSoundPlayerNode() override;
    void compute() override;
    SGPort* portForID(int32_t id) override;

    LKAudioSource* reserveSourceIfNeeded();
    // Gives the source back without stopping it: it plays to its end.
    void releaseSourceIfNeeded();

    LKAudioSource* source = nullptr;
    int32_t buffersQueued = 0;
    SGPort sound;
    SGPort x;
    SGPort y;
    SGPort dx;
    SGPort dy;
    SGPort sourceRelative;
    SGPort volume;
    SGPort pitch;
    SGPort loop;
    SGPort trigger;
    SGPort stop;
    SGPort pause;
    SGPort resume;
    SGPort playing;

private:
    void queueSound();
};
