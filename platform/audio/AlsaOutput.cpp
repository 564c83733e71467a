#include <alsa/asoundlib.h>

#include <cstdarg>

#include "platform/audio/AudioOutputs.h"

namespace platform::audio {
namespace {

constexpr const char* kAlsaDevice = "default";
// The device's own buffer: half a second, which the wave buffers of the players keep filled.
constexpr unsigned int kLatencyUs = 500000;
constexpr int kAllowResample = 1;

// A machine without a sound card is normal here: ALSA's complaints about it are not shown.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public AudioOutput {
public:
    AlsaOutput(snd_pcm_t* pcm, uint32_t frameBytes) : m_pcm(pcm), m_frameBytes(frameBytes) {}
    ~AlsaOutput() override { snd_pcm_close(m_pcm); }

    bool Write(const uint8_t* samples, uint32_t bytes) override {
        snd_pcm_uframes_t frames = bytes / m_frameBytes;
        while (frames > 0) {
            snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, samples, frames);
            if (written < 0) written = snd_pcm_recover(m_pcm, int(written), 1);
            if (written < 0) return false;
            samples += size_t(written) * m_frameBytes;
            frames -= snd_pcm_uframes_t(written);
        }
        return true;
    }
    void Drain() override { snd_pcm_drain(m_pcm); }
    bool Immediate() const override { return false; }

private:
    snd_pcm_t* m_pcm;
    const uint32_t m_frameBytes;
};

} // namespace

std::unique_ptr<AudioOutput> OpenAlsaOutput(const WaveFormat& format) {
    snd_lib_error_set_handler(&Quiet);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, kAlsaDevice, SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                           format.samplesPerSec, kAllowResample, kLatencyUs) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaOutput>(pcm, format.BlockAlign());
}

} // namespace platform::audio
