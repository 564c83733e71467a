// The Ogg Vorbis player (id 2): each prompt is an Ogg Vorbis clip of the sound cache, decoded from
// memory 1024 bytes at a time and streamed through the wave output in four buffers of 36864 bytes.
// One sound plays at a time: synchronously on the caller's thread, or asynchronously (mode 1) on the
// thread "ThreadProcPlayOGGFiles"; a new start stops the sound playing unless asked not to (mode 16).
//
// Locks: the start lock serialises starting and stopping; the device lock guards the wave output and
// its buffers; the count lock the number of free buffers, which the output's done notices raise from
// the audio thread. Order: start, then device, then count. The playing and stop flags are atomics,
// polled every 10 ms of the tick clock.
//
// An asynchronous playback holds its clip pinned in the sound cache until it ends, so eviction cannot
// free the bytes it decodes.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "platform/kernel/WaitObjects.h"
#include "speech/SpeechPlayer.h"

class CThread;
class SoundClip;
class SpeechCache;

namespace platform::audio {
class WaveOutDevice;
struct WaveOutHeader;
} // namespace platform::audio

class OggPlayer final : public SpeechPlayer {
public:
    static constexpr const char* kThreadName = "ThreadProcPlayOGGFiles";
    static constexpr uint32_t kThreadStackBytes = 8192;
    static constexpr uint32_t kBufferCount = 4;
    static constexpr uint32_t kBufferBytes = 36864;
    static constexpr int kDecodeBytes = 1024;
    static constexpr uint32_t kPollMs = 10;
    static constexpr const char16_t* kExtension = u".ogg";

    OggPlayer();
    ~OggPlayer() override;

    // directory + name + ".ogg" from the cache: the playback's answer (below), -1 without a clip.
    int PlayFile(const char16_t* directory, const char16_t* name, int32_t mode) override;
    // Stops the running sound and waits for its end.
    int Stop() override;

    // Plays an Ogg Vorbis stream held in memory. Synchronously: 1 when it ran to its end, 0 when it
    // was stopped or could not be played. Asynchronously: 1 once started. With mode 16, 0 while a sound
    // plays. clip, when given, is a pinned clip of the cache that the playback hands back at its end.
    int PlayBytes(const uint8_t* bytes, uint32_t size, int32_t mode, SoundClip* clip = nullptr,
                  SpeechCache* cache = nullptr);

    bool IsPlayingSound() const { return m_playing.load(std::memory_order_acquire); }
    bool StopRequested() const { return m_stopRequest.load(std::memory_order_acquire); }
    // Buffers handed to the output by the last playback.
    uint32_t BuffersWritten() const { return m_buffersWritten.load(std::memory_order_acquire); }

    // The memory source the decoder reads: never past its end.
    struct MemorySource {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        uint32_t position = 0;
    };

private:
    static uint32_t ThreadMain(void* player);
    static void OnBufferDone(platform::audio::WaveOutDevice*, uint32_t message, void* context,
                             platform::audio::WaveOutHeader*);

    // Under the start lock.
    void StopPlayingLocked();
    int DecodeLoop();
    void Buffer(const char* bytes, uint32_t count);
    void WriteCurrent(uint32_t length);
    void Flush();
    void Release();
    void HandBackClip();

    CritSectionLock m_startLock;
    CritSectionLock m_deviceLock;
    CritSectionLock m_countLock;
    MemorySource m_source;
    void* m_decoder = nullptr;
    platform::audio::WaveOutDevice* m_device = nullptr;
    platform::KernelEvent m_bufferEvent{false, false};
    // Set while every buffer is back (manual reset): the end of a playback waits on it.
    platform::KernelEvent m_drainedEvent{true, true};
    uint8_t* m_buffers = nullptr;
    platform::audio::WaveOutHeader* m_headers = nullptr;
    uint32_t m_fillIndex = 0;
    uint32_t m_fillCount = 0;
    uint32_t m_freeCount = kBufferCount;
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_stopRequest{false};
    std::atomic<uint32_t> m_buffersWritten{0};
    CThread* m_thread = nullptr;
    SoundClip* m_clip = nullptr;
    SpeechCache* m_cache = nullptr;
};
