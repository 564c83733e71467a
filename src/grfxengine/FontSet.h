// The process's one set of fonts, handed out reference-counted by the GrfxEngine module
// (GrfxEngineModule::AcquireFontSet, ReleaseFontSet) under the key 1. So far the set is only its key
// and count: the faces and the glyph rendering come with the font manager.
//
// Lock: the count is changed only under the module's font-set lock (GrfxEngineModule.h).
#pragma once

#include <cstdint>

class FontSet {
public:
    // The one key the module keeps a set under.
    static constexpr int32_t kKey = 1;

    explicit FontSet(int32_t key) : m_key(key) {}
    virtual ~FontSet() = default;
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    int32_t Key() const { return m_key; }
    int32_t RefCount() const { return m_refCount; }

private:
    friend class GrfxEngineModule;

    const int32_t m_key;
    int32_t m_refCount = 0;
};
