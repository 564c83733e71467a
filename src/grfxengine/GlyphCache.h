// The font manager's glyph caches: a chained hash table of entries that each hold one FreeType glyph,
// loaded on first lookup, unloaded (key kept) or destroyed by the purge that every purge interval of
// lookups runs, and all destroyed by Empty. Three entry classes: the outline of a character at a size
// (LoadedGlyph), its rendered coverage bitmap (RenderedGlyph) and the bitmap rotated to a line's
// direction at an offset along it (AngledGlyph); the last two copy their outline from the manager's
// LoadedGlyphs.
//
// Entries live in blocks of the GrfxEngine module's three glyph-entry pools, one per class.
// A cache has no lock: its manager is used by one thread at a time. FreeType calls on the shared
// faces run under the font set's face lock.
#pragma once

#include <cstdint>

#include "grfxengine/FontSet.h"

typedef struct FT_GlyphRec_* FT_Glyph;

// The key fields a lookup matches; the direction and offset only count for angled glyphs.
struct GlyphKey {
    char32_t character = 0;
    int32_t size = 0;
    uint8_t bold = 0;
    int32_t dirX = 0, dirY = 0;
    int32_t offsetX = 0, offsetY = 0; // 26.6, y up
};

class GlyphCache;

class CacheEntry {
public:
    virtual ~CacheEntry() = default;
    // True when the glyph is in place.
    virtual bool Load() = 0;
    virtual void Unload();
    virtual uint32_t Hash() const = 0;
    virtual bool Matches(const GlyphKey& key) const = 0;

    FT_Glyph Glyph() const { return m_glyph; }
    int32_t Descender() const { return m_descender; }
    int32_t UseCount() const { return m_useCount; }
    bool IsLoaded() const { return m_loaded != 0; }

protected:
    friend class GlyphCache;

    int32_t m_useCount = 0;
    int32_t m_lastUse = 0;
    uint8_t m_loaded = 0;
    FT_Glyph m_glyph = nullptr;
    int32_t m_descender = 0;
    CacheEntry* m_next = nullptr; // the bucket's chain
};

// The key fields the three classes share; hash and match on (character, size, bold).
class GlyphEntryBase : public CacheEntry {
public:
    GlyphEntryBase(FontSet* set, const GlyphKey& key);
    uint32_t Hash() const override { return m_hash; }
    bool Matches(const GlyphKey& key) const override {
        return key.character == m_character && key.size == m_size && key.bold == m_bold;
    }
    char32_t Character() const { return m_character; }
    static uint32_t HashOf(const GlyphKey& key) {
        return uint32_t(key.character) * uint32_t(key.size + 31) ^ (uint32_t(key.bold) << 9);
    }

protected:
    FontSet* m_set;
    FT_Face m_face;
    int32_t m_size;
    uint8_t m_bold;
    char32_t m_character;
    uint32_t m_hash;
};

class LoadedGlyph final : public GlyphEntryBase {
public:
    LoadedGlyph(FontSet* set, const GlyphKey& key) : GlyphEntryBase(set, key) {}
    ~LoadedGlyph() override { Unload(); }
    bool Load() override;
};

class RenderedGlyph final : public GlyphEntryBase {
public:
    RenderedGlyph(FontSet* set, const GlyphKey& key, GlyphCache* loaded)
        : GlyphEntryBase(set, key), m_loadedGlyphs(loaded) {}
    ~RenderedGlyph() override { Unload(); }
    bool Load() override;

private:
    GlyphCache* m_loadedGlyphs;
};

class AngledGlyph final : public GlyphEntryBase {
public:
    AngledGlyph(FontSet* set, const GlyphKey& key, GlyphCache* loaded);
    ~AngledGlyph() override { Unload(); }
    bool Load() override;
    bool Matches(const GlyphKey& key) const override {
        return GlyphEntryBase::Matches(key) && key.dirX == m_dirX && key.dirY == m_dirY &&
               key.offsetX == m_offsetX && key.offsetY == m_offsetY;
    }
    static uint32_t HashOf(const GlyphKey& key);

private:
    GlyphCache* m_loadedGlyphs;
    int32_t m_dirX, m_dirY, m_offsetX, m_offsetY;
};

class GlyphCache {
public:
    enum Kind { kLoaded = 0, kRendered = 1, kAngled = 2 };

    // Ordering 0 evicts by use count first, 1 by recency first.
    GlyphCache(Kind kind, const char* name, uint32_t buckets, int32_t purgeInterval, int32_t maxLoaded,
               int32_t maxEntries, int32_t ordering = 0);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // Set before the first lookup: the fonts, and for rendered and angled glyphs the outlines' cache.
    void Attach(FontSet* set, GlyphCache* loadedGlyphs) {
        m_set = set;
        m_loadedGlyphs = loadedGlyphs;
    }

    // The entry of the key, loaded (check its glyph), or null when no entry could be made.
    CacheEntry* Lookup(const GlyphKey& key);
    void Purge(int32_t maxLoaded, int32_t maxEntries);
    // Every entry destroyed, the counts set to 0.
    void Empty();

    const char* Name() const { return m_name; }
    int32_t EntryCount() const { return m_entryCount; }
    int32_t LoadedCount() const { return m_loadedCount; }
    int32_t LookupsSincePurge() const { return m_lookups; }
    int32_t Tick() const { return m_tick; }
    // Calls fn(entry) for every entry (tests and inspection).
    template <class F> void ForEach(F fn) const {
        for (uint32_t b = 0; b < m_bucketCount; ++b)
            for (CacheEntry* e = m_buckets ? m_buckets[b] : nullptr; e; e = e->m_next) fn(e);
    }

private:
    CacheEntry* Create(const GlyphKey& key);
    void Destroy(CacheEntry* entry);
    uint32_t HashOf(const GlyphKey& key) const;

    const Kind m_kind;
    CacheEntry** m_buckets = nullptr;
    uint32_t m_bucketCount;
    int32_t m_entryCount = 0;
    int32_t m_tick = 0;
    int32_t m_lookups = 0;
    const int32_t m_purgeInterval;
    int32_t m_loadedCount = 0;
    const int32_t m_maxLoaded;
    const int32_t m_maxEntries;
    const char* m_name;
    const int32_t m_ordering;
    FontSet* m_set = nullptr;
    GlyphCache* m_loadedGlyphs = nullptr;
};

// The integer direction of a line (dx, dy): cosine and sine in 16.16 over the approximate length.
// False for a zero direction.
bool RotationOf(int32_t dx, int32_t dy, int32_t* c, int32_t* s);
