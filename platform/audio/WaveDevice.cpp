// The wave output: an audio thread per open output plays the queued buffers in order and sends each
// one's done notice from that thread.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutputs.h"
#include "platform/audio/WaveOut.h"

namespace platform::audio {
namespace {

constexpr uint32_t kChannelMask = 0xFFFF;
constexpr uint32_t kRightShift = 16;

// Scales 16-bit samples by the volume register, channel by channel (mono takes the left).
void ApplyVolume(std::vector<uint8_t>& samples, uint16_t channels) {
    const uint32_t volume = GetWaveOutVolume();
    const uint32_t left = volume & kChannelMask;
    const uint32_t right = volume >> kRightShift;
    if (left == kChannelMask && (channels == 1 || right == kChannelMask)) return;
    const size_t count = samples.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t scale = channels == 2 && (i & 1) ? right : left;
        const int32_t v = int16_t(uint16_t(samples[2 * i] | samples[2 * i + 1] << 8));
        const int32_t scaled = int32_t(int64_t(v) * int64_t(scale) / int64_t(kChannelMask));
        samples[2 * i] = uint8_t(uint32_t(scaled) & 0xFF);
        samples[2 * i + 1] = uint8_t((uint32_t(scaled) >> 8) & 0xFF);
    }
}

std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_hold = false;

void WaitWhileHeld() {
    std::unique_lock<std::mutex> lock(g_holdLock);
    g_holdChanged.wait(lock, [] { return !g_hold; });
}

} // namespace

void HoldOutput(bool hold) {
    {
        std::lock_guard<std::mutex> guard(g_holdLock);
        g_hold = hold;
    }
    g_holdChanged.notify_all();
}

class WaveOutDevice {
public:
    WaveOutDevice(std::unique_ptr<AudioOutput> output, const WaveFormat& format, WaveOutCallback callback,
                  void* context)
        : m_output(std::move(output)), m_format(format), m_callback(callback), m_context(context) {
        m_thread = std::thread([this] { Run(); });
    }

    ~WaveOutDevice() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
        m_output->Drain();
    }

    int Write(WaveOutHeader* header) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!(header->flags & kHeaderPrepared)) return kWaveUnprepared;
        if (header->flags & kHeaderInQueue) return kMmInvalidParam;
        header->flags = (header->flags & ~kHeaderDone) | kHeaderInQueue;
        m_queue.push_back(header);
        m_changed.notify_all();
        return kMmOk;
    }

    void Reset() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_dropQueued = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_queue.empty() && !m_busy; });
        m_dropQueued = false;
    }

    bool Idle() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_queue.empty() && !m_busy;
    }

    bool Queued(const WaveOutHeader* header) {
        std::lock_guard<std::mutex> guard(m_lock);
        return (header->flags & kHeaderInQueue) != 0;
    }

private:
    void Run() {
        std::vector<uint8_t> samples;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [&] { return m_quit || !m_queue.empty(); });
            if (m_queue.empty()) return;
            WaveOutHeader* header = m_queue.front();
            m_queue.pop_front();
            m_busy = true;
            const bool drop = m_dropQueued;
            lock.unlock();
            WaitWhileHeld();
            if (!drop && header->data != nullptr && header->length > 0) {
                samples.assign(header->data, header->data + header->length);
                ApplyVolume(samples, m_format.channels);
                m_output->Write(samples.data(), uint32_t(samples.size()));
            }
            lock.lock();
            header->flags = (header->flags & ~kHeaderInQueue) | kHeaderDone;
            // Idle before the notice: its receiver may close the output at once (from its own thread;
            // the close then waits here for the thread's end).
            m_busy = false;
            m_changed.notify_all();
            lock.unlock();
            if (m_callback != nullptr) m_callback(this, kWaveOutDone, m_context, header);
            lock.lock();
        }
    }

    std::unique_ptr<AudioOutput> m_output;
    const WaveFormat m_format;
    const WaveOutCallback m_callback;
    void* const m_context;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<WaveOutHeader*> m_queue;
    bool m_busy = false;
    bool m_quit = false;
    bool m_dropQueued = false;
    std::thread m_thread;
};

int WaveOutOpen(WaveOutDevice** device, const WaveFormat& format, WaveOutCallback callback, void* context) {
    if (device == nullptr) return kMmInvalidParam;
    *device = nullptr;
    if (format.bitsPerSample != kPcmBits || format.channels == 0 || format.channels > kMaxChannels ||
        format.samplesPerSec == 0)
        return kWaveBadFormat;
    int error = kMmOk;
    std::unique_ptr<AudioOutput> output = OpenAudioOutput(format, &error);
    if (!output) return error;
    *device = new WaveOutDevice(std::move(output), format, callback, context);
    return kMmOk;
}

int WaveOutPrepareHeader(WaveOutDevice* device, WaveOutHeader* header) {
    if (device == nullptr) return kMmBadDevice;
    if (header == nullptr) return kMmInvalidParam;
    header->flags |= kHeaderPrepared;
    return kMmOk;
}

int WaveOutUnprepareHeader(WaveOutDevice* device, WaveOutHeader* header) {
    if (device == nullptr) return kMmBadDevice;
    if (header == nullptr) return kMmInvalidParam;
    if (device->Queued(header)) return kWaveStillPlaying;
    header->flags &= ~kHeaderPrepared;
    return kMmOk;
}

int WaveOutWrite(WaveOutDevice* device, WaveOutHeader* header) {
    if (device == nullptr) return kMmBadDevice;
    if (header == nullptr) return kMmInvalidParam;
    return device->Write(header);
}

int WaveOutReset(WaveOutDevice* device) {
    if (device == nullptr) return kMmBadDevice;
    device->Reset();
    return kMmOk;
}

int WaveOutClose(WaveOutDevice* device) {
    if (device == nullptr) return kMmBadDevice;
    if (!device->Idle()) return kWaveStillPlaying;
    delete device;
    return kMmOk;
}

} // namespace platform::audio
