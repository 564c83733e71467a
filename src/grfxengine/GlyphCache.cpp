/*
 * Caches font glyphs in hash tables of chained entries, in three kinds: outlines as loaded from
 * the face, bitmaps of them, and bitmaps of outlines that were rotated and shifted first. Lookup
 * is the way in: it purges when due, finds or creates the entry and loads it on first use. The two
 * bitmap kinds get their outline through Lookup on the outline cache and work on a copy. A
 * returned entry belongs to the cache and may be emptied or destroyed by a later Lookup on the
 * same cache.
 */
#include "grfxengine/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cstdlib>
#include <new>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"

// Entries are built in place in fixed-size pool blocks, so a type that outgrew its block would
// write past the end.
static_assert(sizeof(LoadedGlyph) <= GrfxEngineModule::kGlyphPoolBlockSizes[GlyphCache::kLoaded]);
static_assert(sizeof(RenderedGlyph) <= GrfxEngineModule::kGlyphPoolBlockSizes[GlyphCache::kRendered]);
static_assert(sizeof(AngledGlyph) <= GrfxEngineModule::kGlyphPoolBlockSizes[GlyphCache::kAngled]);

// Gives the direction's cosine and sine in 16.16 fixed point, without a square root: the length is
// taken as the longer side plus half the shorter side squared over the longer. For (3, 4) that is
// 4 + ((9 / 4) >> 1) = 5, so c = 39321 and s = 52428.
bool RotationOf(int32_t dx, int32_t dy, int32_t* c, int32_t* s) {
    int64_t length;
    if (dy == 0)
        length = dx;
    else if (dx == 0)
        length = dy;
    else if (std::llabs(dx) > std::llabs(dy))
        length = dx + ((int64_t(dy) * dy / dx) >> 1);
    else
        length = dy + ((int64_t(dx) * dx / dy) >> 1);
    // The correction has the sign of the longer side, so a negative direction grows in magnitude
    // too: (-4, 3) gives -5, then 5.
    length = std::llabs(length);
    if (length == 0) return false;
    *c = int32_t(int64_t(dx) * 65536 / length);
    *s = int32_t(int64_t(dy) * 65536 / length);
    return true;
}

void CacheEntry::Unload() {
    if (!m_loaded) return;
    // An entry whose load failed is marked loaded but has no glyph.
    if (m_glyph) FT_Done_Glyph(m_glyph);
    m_glyph = nullptr;
    m_loaded = 0;
}

GlyphEntryBase::GlyphEntryBase(FontSet* set, const GlyphKey& key)
    : m_set(set), m_face(set ? set->FaceFor(key.bold != 0) : nullptr), m_size(key.size), m_bold(key.bold),
      m_character(key.character), m_hash(HashOf(key)) {}

bool LoadedGlyph::Load() {
    if (m_face == nullptr) return false;
    CLockGuard hold(m_set->FaceLock());
    // Size and glyph slot are state of the shared face, so the lock is held from here until the
    // glyph has been taken out.
    if (m_set->SetFaceSize(m_face, m_size) != 0) return false;
    const int32_t em = m_face->units_per_EM;
    // Rounds a negative descender down, though the division truncates toward zero: size 16,
    // descender -400 and em 2048 give -8447 / 2048 = -4, where the exact value is -3.125.
    if (em != 0) m_descender = (m_size * m_face->descender - em + 1) / em;
    // Without a charmap the character itself serves as the glyph index.
    const FT_UInt index = m_face->charmap ? FT_Get_Char_Index(m_face, m_character) : FT_UInt(m_character);
    // A character the font does not have would come out as its missing-glyph box; it is skipped.
    if (index == 0 && m_face->charmap) return false;
    if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) != 0) return false;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(m_face->glyph, &glyph) != 0) return false;
    m_glyph = glyph;
    return true;
}

// The outline of the same character, size and weight, copied; null when it is not to be had.
static FT_Glyph CopyOutline(GlyphCache* loadedGlyphs, const GlyphKey& key, int32_t* descender) {
    if (loadedGlyphs == nullptr) return nullptr;
    // Direction and offset are left at their defaults, so all angles of a character share one
    // outline entry.
    GlyphKey plain;
    plain.character = key.character;
    plain.size = key.size;
    plain.bold = key.bold;
    CacheEntry* outline = loadedGlyphs->Lookup(plain);
    if (outline == nullptr || outline->Glyph() == nullptr) return nullptr;
    *descender = outline->Descender();
    // Transforming and rendering change or replace the glyph they are given, so the cached outline
    // must not be handed out itself.
    FT_Glyph copy = nullptr;
    return FT_Glyph_Copy(outline->Glyph(), &copy) == 0 ? copy : nullptr;
}

static GlyphKey KeyOf(char32_t character, int32_t size, uint8_t bold) {
    GlyphKey key;
    key.character = character;
    key.size = size;
    key.bold = bold;
    return key;
}

bool RenderedGlyph::Load() {
    FT_Glyph copy = CopyOutline(m_loadedGlyphs, KeyOf(m_character, m_size, m_bold), &m_descender);
    if (copy == nullptr) return false;
    int error;
    {
        // The renderer belongs to the shared library.
        CLockGuard hold(m_set->FaceLock());
        // The last argument makes FreeType free the outline once the bitmap replaces it. On
        // failure the copy is still the outline and has to be freed below.
        error = FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1);
    }
    if (error != 0) {
        FT_Done_Glyph(copy);
        return false;
    }
    m_glyph = copy;
    return true;
}

AngledGlyph::AngledGlyph(FontSet* set, const GlyphKey& key, GlyphCache* loaded)
    : GlyphEntryBase(set, key), m_loadedGlyphs(loaded), m_dirX(key.dirX), m_dirY(key.dirY),
      m_offsetX(key.offsetX), m_offsetY(key.offsetY) {
    // Replaces the hash stored by the base constructor. Purge finds the bucket from it, so it must
    // equal what GlyphCache::HashOf gives for the same key.
    m_hash = HashOf(key);
}

uint32_t AngledGlyph::HashOf(const GlyphKey& key) {
    const uint32_t h = ((uint32_t(key.offsetX) + uint32_t(key.dirX)) * (uint32_t(key.dirY) + uint32_t(key.offsetY)) ^
                        (uint32_t(key.bold) << 9)) +
                       uint32_t(key.size + 31) * uint32_t(key.character);
    return h == 0 ? 0xFFFFFFFFu : h;
}

bool AngledGlyph::Load() {
    int32_t c = 0, s = 0;
    if (!RotationOf(m_dirX, m_dirY, &c, &s)) return false;
    FT_Glyph copy = CopyOutline(m_loadedGlyphs, KeyOf(m_character, m_size, m_bold), &m_descender);
    if (copy == nullptr) return false;
    FT_Matrix matrix;
    // FreeType's y axis points up, while positive dirY turns the text downward: direction (0, 1)
    // sends the baseline point (1, 0) to (0, -1).
    matrix.xx = c;
    matrix.xy = s;
    matrix.yx = -s;
    matrix.yy = c;
    FT_Vector delta;
    // The shift is in 1/64 pixel and is applied after the rotation, while the glyph is still an
    // outline.
    delta.x = m_offsetX;
    delta.y = m_offsetY;
    int error = FT_Glyph_Transform(copy, &matrix, &delta);
    if (error == 0) {
        CLockGuard hold(m_set->FaceLock());
        error = FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1);
    }
    if (error != 0) {
        FT_Done_Glyph(copy);
        return false;
    }
    m_glyph = copy;
    return true;
}

GlyphCache::GlyphCache(Kind kind, const char* name, uint32_t buckets, int32_t purgeInterval, int32_t maxLoaded,
                       int32_t maxEntries, int32_t ordering)
    : m_kind(kind), m_bucketCount(buckets), m_purgeInterval(purgeInterval), m_maxLoaded(maxLoaded),
      m_maxEntries(maxEntries), m_name(name), m_ordering(ordering) {
    m_buckets = static_cast<CacheEntry**>(AllocBlock(sizeof(CacheEntry*) * buckets, "GlyphCache", true, false));
    // Without a table the bucket count becomes 0, and Lookup then returns null before dividing by
    // it.
    if (m_buckets)
        std::fill(m_buckets, m_buckets + buckets, nullptr);
    else
        m_bucketCount = 0;
}

GlyphCache::~GlyphCache() {
    Empty();
    ProgramFree(m_buckets);
}

uint32_t GlyphCache::HashOf(const GlyphKey& key) const {
    return m_kind == kAngled ? AngledGlyph::HashOf(key) : GlyphEntryBase::HashOf(key);
}

CacheEntry* GlyphCache::Create(const GlyphKey& key) {
    CBlockPool* pool = GrfxEngineModule::Instance().GlyphEntryPool(uint32_t(m_kind));
    void* block = pool ? pool->Alloc() : nullptr;
    if (block == nullptr) return nullptr;
    switch (m_kind) {
    case kLoaded:
        return new (block) LoadedGlyph(m_set, key);
    case kRendered:
        return new (block) RenderedGlyph(m_set, key, m_loadedGlyphs);
    case kAngled:
        return new (block) AngledGlyph(m_set, key, m_loadedGlyphs);
    }
    pool->Free(block);
    return nullptr;
}

// The caller must have unlinked the entry already. The loaded flag is read before the destructor
// runs, and the block goes back to the pool of this kind.
void GlyphCache::Destroy(CacheEntry* entry) {
    if (entry->m_loaded) --m_loadedCount;
    entry->~CacheEntry();
    if (CBlockPool* pool = GrfxEngineModule::Instance().GlyphEntryPool(uint32_t(m_kind))) pool->Free(entry);
    --m_entryCount;
}

CacheEntry* GlyphCache::Lookup(const GlyphKey& key) {
    ++m_tick;
    // Purging comes before the search, so it cannot drop the entry this call returns. Between
    // purges the cache may exceed its limits.
    if (++m_lookups > m_purgeInterval) Purge(m_maxLoaded, m_maxEntries);
    if (m_bucketCount == 0) return nullptr;
    const uint32_t bucket = HashOf(key) % m_bucketCount;
    CacheEntry* entry = m_buckets[bucket];
    while (entry && !entry->Matches(key)) entry = entry->m_next;
    if (entry == nullptr) {
        entry = Create(key);
        if (entry == nullptr) return nullptr;
        entry->m_next = m_buckets[bucket];
        m_buckets[bucket] = entry;
        ++m_entryCount;
    }
    if (!entry->m_loaded) {
        entry->Load();
        // Loaded whether or not the glyph came: users check the glyph, and a failing character is not
        // tried again on every lookup.
        entry->m_loaded = 1;
        ++m_loadedCount;
    }
    entry->m_lastUse = m_tick;
    ++entry->m_useCount;
    return entry;
}

void GlyphCache::Purge(int32_t maxLoaded, int32_t maxEntries) {
    m_lookups = 0;
    if (m_loadedCount <= maxLoaded && m_entryCount <= maxEntries) return;
    auto** sorted = static_cast<CacheEntry**>(AllocBlock(sizeof(CacheEntry*) * size_t(m_entryCount), "GlyphCache", true, false));
    if (sorted == nullptr) return;
    int32_t n = 0;
    ForEach([&](CacheEntry* e) { sorted[n++] = e; });
    const bool byUse = m_ordering == 0;
    std::sort(sorted, sorted + n, [byUse](const CacheEntry* a, const CacheEntry* b) {
        // Loaded entries sort first, so the first m_loadedCount places are exactly those that can
        // be unloaded.
        if (a->m_loaded != b->m_loaded) return a->m_loaded > b->m_loaded;
        if (byUse) {
            if (a->m_useCount != b->m_useCount) return a->m_useCount > b->m_useCount;
            return a->m_lastUse > b->m_lastUse;
        }
        if (a->m_lastUse != b->m_lastUse) return a->m_lastUse > b->m_lastUse;
        return a->m_useCount > b->m_useCount;
    });
    // With 5 loaded and a limit of 2, places 2 to 4 lose their glyphs but stay in the table. The
    // end is fixed beforehand because the count falls inside the loop.
    for (int32_t i = maxLoaded, end = m_loadedCount; i < end; ++i) {
        if (sorted[i]->m_loaded) {
            sorted[i]->Unload();
            sorted[i]->m_loaded = 0; // a load that failed left no glyph but counted as loaded
            --m_loadedCount;
        }
    }
    for (int32_t i = maxEntries; i < n; ++i) {
        CacheEntry* gone = sorted[i];
        CacheEntry** link = &m_buckets[gone->Hash() % m_bucketCount];
        while (*link != gone) link = &(*link)->m_next;
        *link = gone->m_next;
        Destroy(gone);
    }
    ProgramFree(sorted);
}

void GlyphCache::Empty() {
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        while (CacheEntry* e = m_buckets[b]) {
            m_buckets[b] = e->m_next;
            Destroy(e);
        }
    }
    m_entryCount = 0;
    m_loadedCount = 0;
    m_lookups = 0;
}
