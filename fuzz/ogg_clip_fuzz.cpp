// Ogg prompts arrive with voice downloads, cut or damaged. Any bytes as a clip through the Ogg player,
// synchronously: the decoder reads only within the bytes, and the playback ends with every buffer back
// and nothing left playing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/audio/WaveOut.h"
#include "speech/OggPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static OggPlayer* player = [] {
        // The decoded samples go nowhere.
        setenv(platform::audio::kAudioWavVariable, "/dev/null", 1);
        return new OggPlayer();
    }();
    if (size > UINT32_MAX) return 0;
    player->PlayBytes(data, uint32_t(size), kPlayModeWait);
    if (player->IsPlayingSound()) __builtin_trap();
    return 0;
}
