/*
 * Keeps sound clips in a hash table by path and limits how many stay loaded and how many stay
 * known. Get does the main work under the lock: it applies the limits when a check is due, finds
 * or makes the clip, loads it, notes its use and pins it until Release. Eviction ranks all clips
 * by those use marks and passes over pinned ones. The loaded count is kept by hand, so code that
 * loads or unloads a clip here must adjust it too.
 */
#include "speech/SpeechCache.h"

#include <algorithm>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CHeap.h"
#include "language/PromptPack.h"
#include "speech/SoundClip.h"

namespace {

// The order in which clips keep their place: loaded first, then by use (ordering 0: count, then
// recency; ordering 1: recency, then count).
bool RanksBefore(const SoundClip* a, const SoundClip* b, int32_t ordering) {
    // Loaded clips must come first, so that cutting the ranking at the loaded limit leaves the
    // best loaded ones in front. With A used 5 times at stamp 10 and B used 3 times at stamp 40,
    // ordering 0 puts A first and ordering 1 puts B first.
    if (a->IsLoaded() != b->IsLoaded()) return a->IsLoaded();
    if (ordering == SpeechCache::kOrderByRecency) {
        if (a->stamp != b->stamp) return a->stamp > b->stamp;
        return a->useCount > b->useCount;
    }
    if (a->useCount != b->useCount) return a->useCount > b->useCount;
    return a->stamp > b->stamp;
}

} // namespace

SpeechCache::SpeechCache() {
    m_table.InitHashTable();
}

SpeechCache::~SpeechCache() {
    Clear();
}

SoundClip* SpeechCache::FindLocked(const CWideString& path) const {
    const uint32_t hash = ClipHash(path);
    for (PtrHashTable::Node* node = m_table.BucketHead(m_table.BucketOf(hash)); node != nullptr;
         node = node->next) {
        auto* clip = static_cast<SoundClip*>(node->element);
        // Different paths can share a bucket or even a hash, so the path decides; the hash
        // comparison just spares most string comparisons.
        if (clip->Hash() == hash && clip->Path().Equals(path)) return clip;
    }
    return nullptr;
}

SoundClip* SpeechCache::Find(const CWideString& path) {
    CLockGuard guard(m_lock);
    return FindLocked(path);
}

void SpeechCache::LoadLocked(SoundClip* clip, const SpeechSettings* settings) {
    // A clip that fails to load stays in the table uncounted, and the next Get tries it again.
    if (!clip->IsLoaded() && clip->Load(settings)) ++m_loadedCount;
    clip->stamp = clock;
    ++clip->useCount;
}

SoundClip* SpeechCache::Get(const CWideString& path, const SpeechSettings* settings) {
    CLockGuard guard(m_lock);
    ++sinceCheck;
    ++clock;
    // Runs before the look-up because the wanted clip is not pinned yet: done afterwards, it could
    // remove the very clip about to be returned. The new clip may then exceed a limit until the
    // next check.
    if (sinceCheck > checkInterval) EvictLocked(maxLoaded, maxEntries);
    SoundClip* clip = FindLocked(path);
    if (clip == nullptr) {
        clip = HeapNew<SoundClip>(path);
        if (clip == nullptr) return nullptr;
        m_table.Insert(clip);
    }
    LoadLocked(clip, settings);
    // The pin is taken even when loading failed, so every non-null result needs its Release.
    ++clip->pins;
    return clip;
}

void SpeechCache::Release(SoundClip* clip) {
    if (clip == nullptr) return;
    CLockGuard guard(m_lock);
    if (clip->pins > 0) --clip->pins;
}

void SpeechCache::Evict(int32_t loadedLimit, int32_t entryLimit) {
    CLockGuard guard(m_lock);
    EvictLocked(loadedLimit, entryLimit);
}

void SpeechCache::EvictLocked(int32_t loadedLimit, int32_t entryLimit) {
    // Reset even when nothing is over the limits, so the next check is a full interval away.
    sinceCheck = 0;
    if (m_loadedCount <= loadedLimit && int32_t(m_table.Count()) <= entryLimit) return;
    CDynArray<PtrHashTable::Element*> elements;
    m_table.CollectElements(&elements);
    PtrHashTable::Element** clips = elements.Data();
    const int32_t count = int32_t(elements.Count());
    std::sort(clips, clips + count, [&](const PtrHashTable::Element* a, const PtrHashTable::Element* b) {
        return RanksBefore(static_cast<const SoundClip*>(a), static_cast<const SoundClip*>(b), ordering);
    });
    auto clip = [&](int32_t i) { return static_cast<SoundClip*>(clips[i]); };
    // A pinned clip is still being played: it keeps its bytes and its entry beyond the limits.
    for (int32_t i = loadedLimit < 0 ? 0 : loadedLimit; i < count; ++i) {
        if (clip(i)->IsLoaded() && clip(i)->pins == 0) {
            clip(i)->Unload();
            --m_loadedCount;
        }
    }
    for (int32_t i = entryLimit < 0 ? 0 : entryLimit; i < count; ++i)
        if (clip(i)->pins == 0) m_table.Remove(clip(i));
}

void SpeechCache::Remove(SoundClip* clip) {
    if (clip == nullptr) return;
    CLockGuard guard(m_lock);
    // The loaded state is read before the clip leaves the table, as it may not be used after that.
    if (clip->IsLoaded()) --m_loadedCount;
    m_table.Remove(clip);
}

void SpeechCache::Clear() {
    CLockGuard guard(m_lock);
    m_table.Clear();
    m_loadedCount = 0;
}

uint32_t SpeechCache::Count() {
    CLockGuard guard(m_lock);
    return m_table.Count();
}

int32_t SpeechCache::LoadedCount() {
    CLockGuard guard(m_lock);
    return m_loadedCount;
}
