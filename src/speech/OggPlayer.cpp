/*
 * Decodes a compressed clip held in memory and streams its samples to the wave output through a
 * ring of buffers. PlayFile fetches a clip and passes it to PlayBytes, which ends the previous
 * sound, sets up decoder, buffers and device, then runs DecodeLoop on a new thread or on the
 * caller's. DecodeLoop also takes a started playback down: it waits for the output to return the
 * buffers, frees them, hands back the clip and clears m_playing last. Starting and stopping rely
 * on that order, since the same members are reused as soon as the flag drops.
 */
#include "speech/OggPlayer.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CThread.h"
#include "platform/audio/WaveOut.h"
#include "platform/kernel/Clock.h"
#include "speech/SoundClip.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/tremor/VorbisDecoder.h"

namespace {

namespace audio = platform::audio;

constexpr int kNoClip = -1;
// A stream that yields nothing but errors this often in a row is given up: a damaged clip would
// otherwise keep the decoder turning forever.
constexpr int kMaxErrorsInARow = 64;

// Answers in whole items, as fread does, and gives 0 at the end of the data. The position never
// passes size, so the subtraction cannot wrap. With 10 bytes left, a request for 3 items of 4
// bytes copies 10, moves to the end and returns 2.
size_t ReadSource(void* buffer, size_t size, size_t count, void* source) {
    auto* s = static_cast<OggPlayer::MemorySource*>(source);
    const size_t left = s->size - s->position;
    size_t bytes = size * count;
    // A product too large for size_t wraps, which the division reveals; the request is then cut to
    // what is left.
    if (size != 0 && bytes / size != count) bytes = left;
    if (bytes > left) bytes = left;
    std::memcpy(buffer, s->data + s->position, bytes);
    s->position += uint32_t(bytes);
    return size != 0 ? bytes / size : 0;
}

const TrovelaVorbisCallbacks kCallbacks = {&ReadSource};

} // namespace

OggPlayer::OggPlayer() : SpeechPlayer(kPlayerOgg) {}

// Stop ends the decoding but keeps the thread object, so that is released here, with no time
// limit, before the members the thread uses go away.
OggPlayer::~OggPlayer() {
    Stop();
    CLockGuard guard(m_startLock);
    if (m_thread != nullptr) CThread::StopAndRelease(m_thread, true, false, CThread::kNoTimeLimit);
    m_thread = nullptr;
}

int OggPlayer::PlayFile(const char16_t* directory, const char16_t* name, int32_t mode) {
    SpeechBase& module = Speech::Instance();
    SpeechMgr* manager = module.SpeechMgrIfUp();
    if (manager == nullptr) return kNoClip;
    CWideString path;
    path.Assign(directory != nullptr ? directory : u"");
    path.Append(name != nullptr ? name : u"");
    path.Append(kExtension);
    SpeechCache& cache = manager->Cache();
    SoundClip* clip = cache.Get(path, module.SettingsIfUp());
    if (clip == nullptr) return kNoClip;
    if (!clip->IsLoaded()) {
        cache.Release(clip);
        return kNoClip;
    }
    // From here the pin on the clip belongs to PlayBytes, which hands it back on its failing exits
    // too; releasing it here as well would drop it twice.
    return PlayBytes(clip->Data(), clip->DataSize(), mode, clip, &cache);
}

// The caller's start lock keeps a new sound from beginning during the wait. The flag drops at the
// very end of DecodeLoop, so a call from the decoding thread would wait for itself forever.
void OggPlayer::StopPlayingLocked() {
    if (!m_playing.load(std::memory_order_acquire)) return;
    m_stopRequest.store(true, std::memory_order_release);
    while (m_playing.load(std::memory_order_acquire))
        platform::Sleep(kPollMs);
}

int OggPlayer::Stop() {
    CLockGuard guard(m_startLock);
    const bool was = m_playing.load(std::memory_order_acquire);
    StopPlayingLocked();
    return was ? 1 : 0;
}

// Without a cache the bytes belong to the caller and there is nothing to hand back.
void OggPlayer::HandBackClip() {
    if (m_cache != nullptr) m_cache->Release(m_clip);
    m_clip = nullptr;
    m_cache = nullptr;
}

// The decoder reads the bytes in place, so without a clip the caller must keep them alive until
// the playback ends. The mode is a set of bits: 17 asks for both a thread and no interruption,
// giving 0 while a sound plays and otherwise starting in the background.
int OggPlayer::PlayBytes(const uint8_t* bytes, uint32_t size, int32_t mode, SoundClip* clip,
                         SpeechCache* cache) {
    CLockGuard guard(m_startLock);
    auto giveBack = [&] {
        if (cache != nullptr) cache->Release(clip);
    };
    if (m_playing.load(std::memory_order_acquire) && (mode & kPlayModeNoInterrupt)) {
        giveBack();
        return 0;
    }
    StopPlayingLocked();
    // The thread of the last asynchronous sound has released everything; its object goes now.
    if (m_thread != nullptr) CThread::StopAndRelease(m_thread, true, false, CThread::kNoTimeLimit);
    m_thread = nullptr;

    m_source = MemorySource{bytes, bytes != nullptr ? size : 0, 0};
    m_decoder = AllocBlock(trovela_vorbis_state_size(), nullptr, true, false);
    if (m_decoder == nullptr) {
        giveBack();
        return 0;
    }
    if (trovela_vorbis_open(m_decoder, &m_source, &kCallbacks) != 0) {
        ProgramFree(m_decoder);
        m_decoder = nullptr;
        giveBack();
        return 0;
    }
    int channels = 0;
    long rate = 0;
    trovela_vorbis_info(m_decoder, &channels, &rate);
    m_buffers = static_cast<uint8_t*>(AllocBlock(size_t(kBufferCount) * kBufferBytes, nullptr, true, false));
    m_headers = static_cast<audio::WaveOutHeader*>(
        AllocBlock(sizeof(audio::WaveOutHeader) * kBufferCount, nullptr, true, false));
    if (m_buffers == nullptr || m_headers == nullptr) {
        trovela_vorbis_clear(m_decoder);
        ProgramFree(m_decoder);
        m_decoder = nullptr;
        Release();
        giveBack();
        return 0;
    }
    // The block is raw memory, and Buffer and Release test a header's flags before it has ever
    // been written, so the headers are constructed first.
    for (uint32_t i = 0; i < kBufferCount; ++i)
        new (&m_headers[i]) audio::WaveOutHeader();
    {
        // All four buffers start out free and the drained event set, so a playback that writes
        // nothing does not hang in its final wait.
        CLockGuard count(m_countLock);
        m_freeCount = kBufferCount;
        m_drainedEvent.Set();
    }
    m_fillIndex = 0;
    m_fillCount = 0;
    m_buffersWritten.store(0, std::memory_order_release);
    m_playing.store(true, std::memory_order_release);
    // An earlier stop leaves this flag set, and DecodeLoop would end at once on it. Stop raises it
    // under the start lock held here, so no new request is wiped out.
    m_stopRequest.store(false, std::memory_order_release);
    m_bufferEvent.Reset();

    audio::WaveFormat format;
    format.channels = uint16_t(channels);
    format.samplesPerSec = uint32_t(rate);
    format.bitsPerSample = audio::kPcmBits;
    audio::WaveOutDevice* device = nullptr;
    if (channels <= 0 || rate <= 0 ||
        audio::WaveOutOpen(&device, format, &OnBufferDone, this) != audio::kMmOk) {
        trovela_vorbis_clear(m_decoder);
        ProgramFree(m_decoder);
        m_decoder = nullptr;
        Release();
        m_playing.store(false, std::memory_order_release);
        giveBack();
        return 0;
    }
    {
        CLockGuard device_(m_deviceLock);
        m_device = device;
    }
    // Stored before the thread starts, because DecodeLoop hands the clip back through these
    // members. The exits above use giveBack instead, as the members are not set yet.
    m_clip = clip;
    m_cache = cache;
    if (mode & kPlayModeAsync) {
        m_thread = StartThread(kThreadName, &ThreadMain, this, CThread::kPriorityNormal, kThreadStackBytes);
        if (m_thread != nullptr && m_thread->Handle() != nullptr) return 1;
        // Failing to get a thread does not lose the sound: it is decoded on the caller's thread
        // below, and the answer is that of a synchronous playback.
        if (m_thread != nullptr) CThread::StopAndRelease(m_thread, false, false, 0);
        m_thread = nullptr;
    }
    return DecodeLoop();
}

uint32_t OggPlayer::ThreadMain(void* player) {
    return uint32_t(static_cast<OggPlayer*>(player)->DecodeLoop());
}

// Takes the count lock alone, since WriteCurrent may be waiting for this very notice while it
// holds the device lock. A count going from 0 to 1 wakes that writer; reaching 4 lets the playback
// end.
void OggPlayer::OnBufferDone(audio::WaveOutDevice*, uint32_t message, void* context, audio::WaveOutHeader*) {
    if (message != audio::kWaveOutDone) return;
    auto* self = static_cast<OggPlayer*>(context);
    CLockGuard guard(self->m_countLock);
    if (self->m_freeCount++ == 0) self->m_bufferEvent.Set();
    if (self->m_freeCount >= kBufferCount) self->m_drainedEvent.Set();
}

int OggPlayer::DecodeLoop() {
    char pcm[kDecodeBytes];
    int errors = 0;
    while (!m_stopRequest.load(std::memory_order_acquire)) {
        const long n = trovela_vorbis_read(m_decoder, pcm, kDecodeBytes);
        if (n == 0) {
            CLockGuard guard(m_deviceLock);
            Flush();
            break;
        }
        if (n < 0) {
            if (++errors >= kMaxErrorsInARow) break;
            continue;
        }
        errors = 0;
        CLockGuard guard(m_deviceLock);
        // A stop may have come while the block was being decoded or the lock awaited; the block is
        // then dropped.
        if (!m_stopRequest.load(std::memory_order_acquire)) Buffer(pcm, uint32_t(n));
    }
    // Giving up on errors counts as stopped, so it answers 0. In both cases a partly filled buffer
    // is discarded, as only the end of the stream flushes it.
    const bool stopped = m_stopRequest.load(std::memory_order_acquire) || errors >= kMaxErrorsInARow;
    trovela_vorbis_clear(m_decoder);
    ProgramFree(m_decoder);
    m_decoder = nullptr;
    // The output gives every buffer back, however the decode ended.
    platform::WaitForSingleObject(&m_drainedEvent, platform::kInfinite);
    Release();
    HandBackClip();
    // Last: a waiting start or stop may go on from here.
    m_playing.store(false, std::memory_order_release);
    return stopped ? 0 : 1;
}

// Under the device lock.
void OggPlayer::WriteCurrent(uint32_t length) {
    audio::WaveOutHeader& header = m_headers[m_fillIndex];
    header.data = m_buffers + size_t(m_fillIndex) * kBufferBytes;
    header.length = length;
    audio::WaveOutPrepareHeader(m_device, &header);
    audio::WaveOutWrite(m_device, &header);
    m_buffersWritten.fetch_add(1, std::memory_order_acq_rel);
    bool wait;
    {
        CLockGuard guard(m_countLock);
        // Cleared as the count reaches 0, so that a signal left from an earlier return cannot end
        // the wait below too soon. With no buffer returned, four writes take the count from 4 to 0
        // and the fourth one waits.
        if (m_freeCount-- == 1) m_bufferEvent.Reset();
        // The output may have given the buffer back before the count went down.
        if (m_freeCount >= kBufferCount)
            m_drainedEvent.Set();
        else
            m_drainedEvent.Reset();
        wait = m_freeCount == 0;
    }
    // Waits outside the count lock, which OnBufferDone needs to raise the count.
    if (wait) platform::WaitForSingleObject(&m_bufferEvent, platform::kInfinite);
}

// Under the device lock.
void OggPlayer::Buffer(const char* bytes, uint32_t count) {
    while (count > 0) {
        audio::WaveOutHeader& header = m_headers[m_fillIndex];
        // The ring has come round to a buffer the output used before; it must be unprepared before
        // it is filled and prepared again.
        if (header.flags & audio::kHeaderPrepared) audio::WaveOutUnprepareHeader(m_device, &header);
        uint8_t* buffer = m_buffers + size_t(m_fillIndex) * kBufferBytes;
        // With 36352 bytes filled and 1024 arriving, room is 512: half completes and sends this
        // buffer, the other half opens the next. A block that fits exactly stays unsent until more
        // data or Flush comes.
        const uint32_t room = kBufferBytes - m_fillCount;
        if (count <= room) {
            std::memcpy(buffer + m_fillCount, bytes, count);
            m_fillCount += count;
            return;
        }
        std::memcpy(buffer + m_fillCount, bytes, room);
        bytes += room;
        count -= room;
        WriteCurrent(kBufferBytes);
        m_fillIndex = (m_fillIndex + 1) % kBufferCount;
        m_fillCount = 0;
    }
}

// Under the device lock.
void OggPlayer::Flush() {
    // Sends the short last buffer with its true length; a stream that gave no samples sends
    // nothing.
    if (m_fillCount == 0) return;
    WriteCurrent(m_fillCount);
    m_fillIndex = (m_fillIndex + 1) % kBufferCount;
    m_fillCount = 0;
}

// Also cleans up after a failed start, when the device or either block may be null. Headers are
// unprepared while their memory and the device still exist, and the device is closed last.
void OggPlayer::Release() {
    CLockGuard guard(m_deviceLock);
    if (m_headers != nullptr && m_device != nullptr) {
        for (uint32_t i = 0; i < kBufferCount; ++i)
            if (m_headers[i].flags & audio::kHeaderPrepared)
                audio::WaveOutUnprepareHeader(m_device, &m_headers[i]);
    }
    ProgramFree(m_headers);
    m_headers = nullptr;
    ProgramFree(m_buffers);
    m_buffers = nullptr;
    if (m_device != nullptr) audio::WaveOutClose(m_device);
    m_device = nullptr;
}
