// The WAV player (id 1): each prompt or sound is a WAV file, held in the sound cache and handed whole to
// the platform's play-sound call. User-interface sounds reach it on the UI thread as well as on the
// speech thread.
//
// An asynchronous sound plays from the clip's bytes after PlayFile has returned, so the player keeps
// that clip pinned in the cache until its next sound or Stop (the platform stops a sound when the next
// one starts).
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "speech/SpeechPlayer.h"

class SoundClip;

class WavPlayer final : public SpeechPlayer {
public:
    static constexpr const char16_t* kExtension = u".wav";

    WavPlayer() : SpeechPlayer(kPlayerWav) {}
    ~WavPlayer() override;

    // directory + name + ".wav": 1 when it sounded, 0 when there was no clip or it could not be played.
    int PlayFile(const char16_t* directory, const char16_t* name, int32_t mode) override;
    int Stop() override;

private:
    // Under the lock: the clip of the last asynchronous sound goes back to the cache.
    void ReleaseAsyncClipLocked();

    CritSectionLock m_lock;
    SoundClip* m_asyncClip = nullptr;
};
