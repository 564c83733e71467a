// The handheld's wave-output device as far as the speech module needs it before its players exist:
// the output volume register and the default beep.
//
// Volume: one 32-bit register, the left channel in the low 16 bits and the right one in the high 16;
// it starts at full volume on both and lives for the process, as the device keeps it for every
// program. The players that sound through this device scale their samples by it.
//
// Beep: without a sound device of our own, the default beep is written as a short WAV file into the
// audio sink folder named by TROVELA_AUDIO_DIR (beep-<n>.wav); without that folder there is nowhere to
// sound it and the call answers false, as the device's call does without a sound device. Tests may
// put a function of their own in its place.
//
// Every call is safe from any thread.
#pragma once

#include <cstdint>

namespace platform::audio {

constexpr uint32_t kFullVolume = 0xFFFFFFFFu;
constexpr const char* kAudioSinkVariable = "TROVELA_AUDIO_DIR";

uint32_t GetWaveOutVolume();
// Always succeeds here.
bool SetWaveOutVolume(uint32_t volume);

// True when the beep was sounded.
bool PlayDefaultBeep();
using BeepFunction = bool (*)();
// Null restores the sink.
void SetBeepFunction(BeepFunction beep);

} // namespace platform::audio
