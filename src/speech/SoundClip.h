// One loaded sound of the sound cache: the bytes of a prompt or sound file, found by its full path.
// An ".ogg" clip of a voice that has a prompt pack is read from the pack: the selected voice's open
// pack when it lies in the clip's folder, else the first ".inx" pack of that folder; every other clip
// is read from its loose file.
//
// The sound cache owns every clip and guards it (SpeechCache.h): a clip is loaded, unloaded and pinned
// only under the cache's lock, and its bytes stay put while it is pinned.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/PtrHashTable.h"

class SpeechSettings;

class SoundClip : public PtrHashTable::Element {
public:
    // The fixed part of a clip's cost in the cache, beside its bytes and its path.
    static constexpr uint32_t kSizeOverhead = 46;

    explicit SoundClip(const CWideString& path);
    ~SoundClip() override;
    SoundClip(const SoundClip&) = delete;
    SoundClip& operator=(const SoundClip&) = delete;

    // A no-op when loaded. settings (may be null) gives the voice's pack; the answer is IsLoaded.
    virtual bool Load(const SpeechSettings* settings);
    virtual void Unload();
    virtual uint32_t Hash() const { return m_hash; }
    // The data size plus twice the path length plus the overhead.
    virtual uint32_t Size() const;

    uint32_t HashKey() const override { return m_hash; }
    bool IsLoaded() const { return m_loaded; }
    const uint8_t* Data() const { return m_data; }
    uint32_t DataSize() const { return m_size; }
    const CWideString& Path() const { return m_path; }

    int32_t useCount = 0;
    int32_t stamp = 0;
    // Playbacks holding the clip; the cache neither unloads nor removes it while any does.
    int32_t pins = 0;

private:
    bool LoadLooseFile();
    bool LoadFromPack(const SpeechSettings* settings, const CWideString& directory, const CWideString& name);

    bool m_loaded = false;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    const uint32_t m_hash;
    const CWideString m_path;
};
