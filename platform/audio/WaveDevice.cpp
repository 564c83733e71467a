// The wave output: an audio thread per open output plays the queued buffers in order and sends each
// one's done notice from that thread. A closed output's thread waits for the next output to open
// rather than ending, and a close does not wait for it.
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

// What the audio thread shares with its device. The thread holds it to its end, so that a close need
// not wait for the thread to wake and finish: on a busy machine each wake of a sleeping thread on
// another processor costs as much as a short prompt's decoding, and a close would take two of them.
struct WaveLine {
    WaveLine(WaveOutDevice* d, AudioOutput* out, const WaveFormat& f, WaveOutCallback cb, void* ctx)
        : device(d), output(out), format(f), callback(cb), context(ctx) {}
    WaveOutDevice* const device; // handed to the notices, which come while it is open
    AudioOutput* const output;   // the device's; the thread writes to it only while busy
    const WaveFormat format;
    const WaveOutCallback callback;
    void* const context;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<WaveOutHeader*> queue;
    bool busy = false;
    bool notifying = false; // a done notice is being sent
    bool quit = false;
    bool dropQueued = false;
};

namespace {

// Plays a line's buffers until the line is closed.
void Serve(WaveLine& line, std::vector<uint8_t>& samples) {
    std::unique_lock<std::mutex> lock(line.lock);
    for (;;) {
        line.changed.wait(lock, [&] { return line.quit || !line.queue.empty(); });
        if (line.queue.empty()) return;
        WaveOutHeader* header = line.queue.front();
        line.queue.pop_front();
        line.busy = true;
        const bool drop = line.dropQueued;
        lock.unlock();
        WaitWhileHeld();
        if (!drop && header->data != nullptr && header->length > 0) {
            samples.assign(header->data, header->data + header->length);
            ApplyVolume(samples, line.format.channels);
            line.output->Write(samples.data(), uint32_t(samples.size()));
        }
        lock.lock();
        header->flags = (header->flags & ~kHeaderInQueue) | kHeaderDone;
        // Idle before the notice: its receiver may close the output at once (from its own thread;
        // the close then waits for the notice to be over).
        line.busy = false;
        line.notifying = line.callback != nullptr;
        line.changed.notify_all();
        lock.unlock();
        if (line.callback != nullptr) line.callback(line.device, kWaveOutDone, line.context, header);
        lock.lock();
        if (line.notifying) {
            line.notifying = false;
            line.changed.notify_all();
        }
    }
}

// One audio thread whose line was closed waits here for the next output to open, so that prompt after
// prompt does not start a thread each: it is handed the new line while the first buffer is decoded.
// Never destroyed: the waiting thread outlives the program's static objects.
struct Park {
    std::mutex lock;
    std::condition_variable changed;
    bool parked = false;
    std::shared_ptr<WaveLine> handed;
};
Park& ThePark() {
    static Park* park = new Park;
    return *park;
}

void AudioThread(std::shared_ptr<WaveLine> line) {
    Park& park = ThePark();
    std::vector<uint8_t> samples;
    for (;;) {
        Serve(*line, samples);
        line.reset();
        std::unique_lock<std::mutex> lock(park.lock);
        if (park.parked) return; // one waiting thread is enough
        park.parked = true;
        park.changed.wait(lock, [&] { return park.handed != nullptr; });
        line = std::move(park.handed);
    }
}

void ServeOnAudioThread(std::shared_ptr<WaveLine> line) {
    Park& park = ThePark();
    {
        std::lock_guard<std::mutex> guard(park.lock);
        if (park.parked) {
            park.parked = false;
            park.handed = std::move(line);
        }
    }
    if (line == nullptr) {
        park.changed.notify_all();
        return;
    }
    std::thread(AudioThread, std::move(line)).detach();
}

} // namespace

class WaveOutDevice {
public:
    WaveOutDevice(std::unique_ptr<AudioOutput> output, const WaveFormat& format, WaveOutCallback callback,
                  void* context)
        : m_output(std::move(output)),
          m_line(std::make_shared<WaveLine>(this, m_output.get(), format, callback, context)) {
        ServeOnAudioThread(m_line);
    }

    // Closed only when idle (WaveOutClose): no buffer is queued or playing, so the thread touches the
    // output no more; the close waits for a notice still on its way, never for the thread's end.
    ~WaveOutDevice() {
        {
            std::unique_lock<std::mutex> lock(m_line->lock);
            m_line->changed.wait(lock, [&] { return !m_line->notifying; });
            m_line->quit = true;
        }
        m_line->changed.notify_all();
        m_output->Drain();
    }

    int Write(WaveOutHeader* header) {
        std::lock_guard<std::mutex> guard(m_line->lock);
        if (!(header->flags & kHeaderPrepared)) return kWaveUnprepared;
        if (header->flags & kHeaderInQueue) return kMmInvalidParam;
        header->flags = (header->flags & ~kHeaderDone) | kHeaderInQueue;
        m_line->queue.push_back(header);
        m_line->changed.notify_all();
        return kMmOk;
    }

    void Reset() {
        std::unique_lock<std::mutex> lock(m_line->lock);
        m_line->dropQueued = true;
        m_line->changed.notify_all();
        m_line->changed.wait(lock, [&] { return m_line->queue.empty() && !m_line->busy; });
        m_line->dropQueued = false;
    }

    bool Idle() {
        std::lock_guard<std::mutex> guard(m_line->lock);
        return m_line->queue.empty() && !m_line->busy;
    }

    bool Queued(const WaveOutHeader* header) {
        std::lock_guard<std::mutex> guard(m_line->lock);
        return (header->flags & kHeaderInQueue) != 0;
    }

private:
    std::unique_ptr<AudioOutput> m_output;
    std::shared_ptr<WaveLine> m_line;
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
