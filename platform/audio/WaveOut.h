// The handheld's wave-output device: the output volume register, the default beep, the play-sound
// call for a WAV file in memory, and the wave output that streams PCM buffers with a done notice.
//
// Volume: one 32-bit register, the left channel in the low 16 bits and the right one in the high 16;
// it starts at full volume on both and lives for the process, as the device keeps it for every
// program. The output scales the samples of each channel by it.
//
// Where the sound goes, chosen at each open of the output:
//   - TROVELA_AUDIO_WAV names a WAV file: every sound of the process is appended to it while its
//     format stays the same (a new name starts a new file; another format is refused). Buffers are
//     completed as soon as they are written, so tools and tests never wait for real time.
//   - otherwise ALSA's default device when it opens (real time: a buffer is done once played);
//   - otherwise the folder TROVELA_AUDIO_DIR, one file per open ("wave-<n>.wav");
//   - otherwise there is no sound device and the open fails, as the device's call does without one.
// The default beep, a short WAV, goes to the folder sink as "beep-<n>.wav"; tests may put a function of
// their own in its place.
//
// Threads: every call is safe from any thread. Each open output has an audio thread of its own that
// writes the buffers in order and calls the callback with kWaveOutDone for each, on that thread, as the
// device's driver does; the callback must not close the output.
#pragma once

#include <cstdint>

#include "platform/audio/WaveFile.h"

namespace platform::audio {

constexpr uint32_t kFullVolume = 0xFFFFFFFFu;
constexpr const char* kAudioSinkVariable = "TROVELA_AUDIO_DIR";
constexpr const char* kAudioWavVariable = "TROVELA_AUDIO_WAV";

uint32_t GetWaveOutVolume();
// Always succeeds here.
bool SetWaveOutVolume(uint32_t volume);

// True when the beep was sounded.
bool PlayDefaultBeep();
using BeepFunction = bool (*)();
// Null restores the sink.
void SetBeepFunction(BeepFunction beep);

// ---- play-sound ----

// Flags of PlaySoundMemory.
constexpr uint32_t kSoundAsync = 0x1;     // return at once; the sound plays in the background
constexpr uint32_t kSoundNoDefault = 0x2; // no default beep when the sound cannot be played
constexpr uint32_t kSoundMemory = 0x4;    // the bytes are the file itself
constexpr uint32_t kSoundNoStop = 0x10;   // leave a sound that is playing alone and fail instead

// Plays a WAV file held in memory. Asynchronously the bytes must stay valid until the sound has ended
// or another play-sound call has stopped it. False when nothing was played (bad file, no device, a
// sound already playing with kSoundNoStop); unless kSoundNoDefault, a bad file sounds the beep.
bool PlaySoundMemory(const uint8_t* wav, uint32_t size, uint32_t flags);
// Stops an asynchronous sound and waits for its end.
void StopSound();

// ---- wave output ----

constexpr int kMmOk = 0;
constexpr int kMmError = 1;
constexpr int kMmBadDevice = 2;
constexpr int kMmNoDevice = 6;
constexpr int kMmInvalidParam = 11;
constexpr int kWaveBadFormat = 32;
constexpr int kWaveStillPlaying = 33;
constexpr int kWaveUnprepared = 34;

// Callback messages.
constexpr uint32_t kWaveOutDone = 957;

// Header flags.
constexpr uint32_t kHeaderDone = 0x1;
constexpr uint32_t kHeaderPrepared = 0x2;
constexpr uint32_t kHeaderInQueue = 0x10;

struct WaveOutHeader {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // Written by the output; read by the owner once the done notice has come.
    uint32_t flags = 0;
    void* user = nullptr;
};

class WaveOutDevice;
using WaveOutCallback = void (*)(WaveOutDevice* device, uint32_t message, void* context, WaveOutHeader* header);

// Opens the output for 16-bit PCM in the format; *device is null unless kMmOk.
int WaveOutOpen(WaveOutDevice** device, const WaveFormat& format, WaveOutCallback callback, void* context);
int WaveOutPrepareHeader(WaveOutDevice* device, WaveOutHeader* header);
// kWaveStillPlaying while the buffer is queued.
int WaveOutUnprepareHeader(WaveOutDevice* device, WaveOutHeader* header);
// Queues a prepared buffer; its done notice follows once it has been played.
int WaveOutWrite(WaveOutDevice* device, WaveOutHeader* header);
// Drops the queued buffers, each with its done notice, and waits until none is being played.
int WaveOutReset(WaveOutDevice* device);
// kWaveStillPlaying while buffers are queued; otherwise ends the audio thread and frees the device.
int WaveOutClose(WaveOutDevice* device);

// While held, every output keeps the buffers written to it, as a device that plays slowly would
// (tests of players that must find a sound still playing).
void HoldOutput(bool hold);

} // namespace platform::audio
