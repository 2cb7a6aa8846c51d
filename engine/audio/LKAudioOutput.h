#pragma once
// Chooses how OpenAL Soft reaches the speakers, before anything opens a device.
// A machine without an output device plays silently through the null backend
// instead of failing; ALSA's and OpenAL Soft's own messages stay off the terminal.

// Runs once per process (later calls return the first answer); must come
// before the first OpenAL call. Returns false when sound is off.
bool LKAudioPrepareOutput();
