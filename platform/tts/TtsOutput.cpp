// The program's side of the engine stand-in's speech channel: a synchronous output over the wave
// output of platform/audio.
#include <condition_variable>
#include <mutex>

#include <cstring>
#include <string>

#include "platform/audio/WaveOut.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/tts/SvoxInterface.h"

namespace {

namespace audio = platform::audio;

// The address of this struct is both the handle the library holds and the callback's context, so
// it stays on the heap from open to close.
struct TtsOutput {
    audio::WaveOutDevice* device = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

// Notifies with the lock held: the writer cannot leave its wait, and go on to close and delete the
// output, while notify_all still uses it.
void OnDone(audio::WaveOutDevice*, uint32_t message, void* context, audio::WaveOutHeader*) {
    if (message != audio::kWaveOutDone) return;
    auto* output = static_cast<TtsOutput*>(context);
    std::lock_guard<std::mutex> guard(output->lock);
    output->done = true;
    output->changed.notify_all();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* trovela_tts_output_open(uint32_t sampleRate, uint32_t channels) {
    auto* output = new TtsOutput();
    audio::WaveFormat format;
    format.channels = uint16_t(channels);
    format.samplesPerSec = sampleRate;
    // The struct has to exist before this call, being the callback's context; when the open is
    // refused it is freed here and the caller gets null.
    if (audio::WaveOutOpen(&output->device, format, &OnDone, output) != audio::kMmOk) {
        delete output;
        return nullptr;
    }
    return output;
}

__attribute__((visibility("default"))) int32_t trovela_tts_output_write(void* handle, const int16_t* samples,
                                                                       uint32_t count) {
    auto* output = static_cast<TtsOutput*>(handle);
    if (output == nullptr || samples == nullptr) return -1;
    if (count == 0) return 0;
    audio::WaveOutHeader header;
    header.data = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(samples));
    // Length is in bytes, count in 16-bit samples: 4410 samples make 8820 bytes.
    header.length = count * 2;
    {
        // Cleared before the buffer is handed over, since its end may be signalled before the wait
        // below begins; clearing it afterwards could lose that signal and wait for good.
        std::lock_guard<std::mutex> guard(output->lock);
        output->done = false;
    }
    audio::WaveOutPrepareHeader(output->device, &header);
    if (audio::WaveOutWrite(output->device, &header) != audio::kMmOk) return -1;
    std::unique_lock<std::mutex> lock(output->lock);
    // The header lives in this stack frame and points at the caller's samples, so the function
    // must not return before done is set.
    output->changed.wait(lock, [&] { return output->done; });
    lock.unlock();
    audio::WaveOutUnprepareHeader(output->device, &header);
    return 0;
}

__attribute__((visibility("default"))) void trovela_tts_output_close(void* handle) {
    auto* output = static_cast<TtsOutput*>(handle);
    if (output == nullptr) return;
    audio::WaveOutClose(output->device);
    delete output;
}

__attribute__((visibility("default"))) int32_t trovela_tts_host_path(const char* devicePath, char* hostPath,
                                                                    uint32_t size) {
    std::string host;
    if (devicePath == nullptr || hostPath == nullptr || !platform::fs::ToHostPath(devicePath, &host)) return 0;
    // The terminator counts too: a path of 10 characters needs a size of 11.
    if (host.size() + 1 > size) return 0;
    std::memcpy(hostPath, host.c_str(), host.size() + 1);
    return 1;
}

} // extern "C"

namespace platform::tts {

// Reading the addresses through volatile pointers keeps the compiler from folding the test away,
// so the references to the four functions stay.
bool TtsOutputLinked() {
    volatile auto open = &trovela_tts_output_open;
    volatile auto write = &trovela_tts_output_write;
    volatile auto close = &trovela_tts_output_close;
    volatile auto host = &trovela_tts_host_path;
    return open != nullptr && write != nullptr && close != nullptr && host != nullptr;
}

} // namespace platform::tts
