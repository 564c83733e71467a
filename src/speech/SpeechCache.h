// The sound cache of the speech manager: clips by full path, the most used kept loaded, the rest
// unloaded and forgotten. Every 21st look-up applies the limits (10 loaded, 20 entries), ranking the
// clips by use count (ordering 0) or by recency (ordering 1).
//
// Lock: the WAV player sounds user-interface clips on the UI thread while the speech thread looks up
// prompts, so every operation holds the cache's lock. A looked-up clip comes back pinned: neither the
// limits nor another thread's look-up unload or remove it until its user hands it back (Release), so
// an asynchronous Ogg playback keeps its bytes until it ends. The lock is never held while a clip
// plays; loading a clip (a file read) happens under it.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/PtrHashTable.h"

class SoundClip;
class SpeechSettings;

class SpeechCache {
public:
    static constexpr uint32_t kBuckets = 20;
    static constexpr int32_t kCheckInterval = 20;
    static constexpr int32_t kMaxLoaded = 10;
    static constexpr int32_t kMaxEntries = 20;
    static constexpr int32_t kOrderByUse = 0;
    static constexpr int32_t kOrderByRecency = 1;

    SpeechCache();
    ~SpeechCache();
    SpeechCache(const SpeechCache&) = delete;
    SpeechCache& operator=(const SpeechCache&) = delete;

    // The clip of the path, loaded when it can be, pinned; null when no entry could be made. settings
    // gives the voice's pack (may be null).
    SoundClip* Get(const CWideString& path, const SpeechSettings* settings);
    // Hands back a clip Get gave.
    void Release(SoundClip* clip);
    // The entry of exactly this path, or null (not pinned: for inspection).
    SoundClip* Find(const CWideString& path);
    void Evict(int32_t maxLoaded, int32_t maxEntries);
    void Remove(SoundClip* clip);
    void Clear();

    uint32_t Count();
    int32_t LoadedCount();

    int32_t clock = 0;
    int32_t sinceCheck = 0;
    int32_t checkInterval = kCheckInterval;
    int32_t maxLoaded = kMaxLoaded;
    int32_t maxEntries = kMaxEntries;
    int32_t ordering = kOrderByUse;

private:
    SoundClip* FindLocked(const CWideString& path) const;
    void EvictLocked(int32_t loadedLimit, int32_t entryLimit);
    void LoadLocked(SoundClip* clip, const SpeechSettings* settings);

    CritSectionLock m_lock;
    PtrHashTable m_table{kBuckets};
    int32_t m_loadedCount = 0;
};
