// Where an open wave output sends its samples (WaveOut.h says which is chosen when): the shared WAV
// file of TROVELA_AUDIO_WAV, ALSA's default device, or a WAV file of its own in TROVELA_AUDIO_DIR.
// Internal to platform/audio.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/WaveFile.h"

namespace platform::audio {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Blocks while a real device takes the samples; false when they could not be written.
    virtual bool Write(const uint8_t* samples, uint32_t bytes) = 0;
    // Until what was written has been heard.
    virtual void Drain() {}
    // Whether buffers complete as soon as written rather than at the pace of a device.
    virtual bool Immediate() const { return true; }
};

// The output for a new open in the format, or null with *error set (kMmNoDevice, kWaveBadFormat).
std::unique_ptr<AudioOutput> OpenAudioOutput(const WaveFormat& format, int* error);

// ALSA's default playback device in the format, or null when it does not open.
std::unique_ptr<AudioOutput> OpenAlsaOutput(const WaveFormat& format);

// The next number of the folder sink's files, shared with the beep.
uint32_t NextSinkFileNumber();

} // namespace platform::audio
