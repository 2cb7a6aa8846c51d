#pragma once
// The OpenAL output that virtual time needs: a loopback device (ALC_SOFT_loopback)
// whose mix is rendered on demand, by the frame, instead of by a sound card's
// clock. Every context on it needs the format the device was opened with.
#include <AL/alc.h>

#include <cstdint>
#include <functional>

namespace lk::media {

constexpr int loopbackRate = 48000;
constexpr int loopbackChannels = 2;

// Chooses the loopback device for the process; before any device opens.
void useLoopbackDevice();
bool loopbackDeviceChosen();
// The output device: the loopback one when chosen (null when this OpenAL lacks it), else the default.
ALCdevice* openOutputDevice();
// What alcCreateContext needs for a context on device: the loopback format, or nothing.
const ALCint* contextAttributes(ALCdevice* device);

// What feeds sources from a thread of its own (the music stream) and must keep
// pace with the mix: told the time rendered so far before each slice of the mix
// and after the last, and done with it when it returns; told the time asked for
// when there is no loopback device to render. Called on the rendering thread.
using LoopbackFollower = std::function<void(double seconds)>;
// Returns the handle that removes it; once removed, it is not called again.
int addLoopbackFollower(LoopbackFollower follower);
void removeLoopbackFollower(int handle);

// Interleaved stereo 16-bit samples just rendered, at loopbackRate.
using LoopbackSink = std::function<void(const int16_t* samples, int frames)>;
// Renders the mix from where the last call stopped up to seconds of output in all,
// handing it to the sink (if any). From one thread at a time.
void renderLoopbackUntil(ALCdevice* device, double seconds, const LoopbackSink& sink);
// Where the rendered sound goes from now on (none: it is dropped).
void setLoopbackSink(LoopbackSink sink);
// Renders up to seconds into the sink set.
void renderLoopbackUntil(ALCdevice* device, double seconds);

} // namespace lk::media
