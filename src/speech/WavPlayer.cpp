/*
 * Fetches a clip from the sound cache and plays it from memory. Each clip got is released again:
 * at once after a failed or synchronous play, otherwise by the next sound or Stop. The lock covers
 * m_asyncClip and the play call itself.
 */
#include "speech/WavPlayer.h"

#include "platform/audio/WaveOut.h"
#include "speech/SoundClip.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"

// The platform may still be reading the clip's bytes, so the sound ends before the player does.
WavPlayer::~WavPlayer() {
    Stop();
}

void WavPlayer::ReleaseAsyncClipLocked() {
    if (m_asyncClip == nullptr) return;
    if (SpeechMgr* manager = Speech::Instance().SpeechMgrIfUp()) manager->Cache().Release(m_asyncClip);
    m_asyncClip = nullptr;
}

int WavPlayer::PlayFile(const char16_t* directory, const char16_t* name, int32_t mode) {
    SpeechBase& module = Speech::Instance();
    SpeechMgr* manager = module.SpeechMgrIfUp();
    if (manager == nullptr) return 0;
    CWideString path;
    path.Assign(directory != nullptr ? directory : u"");
    path.Append(name != nullptr ? name : u"");
    path.Append(kExtension);
    // Held over the play call, so Stop on another thread waits until that call returns.
    CLockGuard guard(m_lock);
    SoundClip* clip = manager->Cache().Get(path, module.SettingsIfUp());
    if (clip == nullptr) return 0;
    if (!clip->IsLoaded()) {
        manager->Cache().Release(clip);
        return 0;
    }
    MarkSounding(true);
    const bool played = platform::audio::PlaySoundMemory(clip->Data(), clip->DataSize(),
                                                        uint32_t(mode) | platform::audio::kSoundMemory);
    MarkSounding(false);
    // The sound started now stops the one before it, whose clip is then free.
    ReleaseAsyncClipLocked();
    if (played && (mode & kPlayModeAsync))
        m_asyncClip = clip;
    else
        manager->Cache().Release(clip);
    return played ? 1 : 0;
}

int WavPlayer::Stop() {
    CLockGuard guard(m_lock);
    if (m_asyncClip == nullptr) return 0;
    // Must come before the release, which lets go of the bytes being played.
    platform::audio::StopSound();
    ReleaseAsyncClipLocked();
    return 1;
}
