// The module "Geo": owner of what every geocoding search shares: the registry of search contexts, the
// place-name synonyms of "synonym.tab" (WordSynonyms), the street-word tables (SynonymTables, built on
// first use), three block pools of the geocoder's neighbours, the search margin and the sanitize flags
// that say whether the current data's city, postcode and street names are UTF-8 (one bit per data
// vendor in the settings "Geocoding\Sanitize...BitMask").
//
// Dependencies, in this order: DQorUtil, Config, Data, Grid, Language, Link, Region.
//
// Locks: Init runs once under the module lock (CModule). The street-word tables are built once under a
// lock of the module's own, since two threads may ask for them first at once; the registry has its
// lock (GeoContextList.h). After shut-down the accessors answer what the members hold, bringing nothing
// up.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dqorutil/CModule.h"

class CBlockPool;
class GeoContext;
class GeoContextList;
class StreetSearchJob;
class SynonymTables;
class WordSynonyms;

class GeoModule final : public CModule {
public:
    static constexpr uint32_t kEntryBlockBytes = 932;
    static constexpr uint32_t kMatchNodeBytes = 16;
    static constexpr uint32_t kReverseBlockBytes = 200;
    static constexpr uint32_t kPoolPageBytes = 4096;
    // Millionths of a degree the intersection search widens its boxes by.
    static constexpr int32_t kSearchMargin = 8999;
    static constexpr const char* kSection = "Geocoding";

    GeoModule() = default;
    ~GeoModule() override;

    static GeoModule& Instance();
    const char* GetName() const override { return "Geo"; }

    GeoContextList* GetContextList();
    WordSynonyms* GetWordSynonyms();
    SynonymTables* GetSynonymTables();
    int32_t GetSearchMargin();
    void* AllocTypeAheadEntry();
    void* AllocMatchNode();
    void* AllocReverseBlock();
    CBlockPool* EntryPool();
    CBlockPool* MatchNodePool();
    CBlockPool* ReversePool();
    uint8_t SanitizeCities();
    uint8_t SanitizeZips();
    uint8_t SanitizeStreets();
    // The street search job released last (StreetSearchJob.h); read and changed only on the thread
    // that runs the type-ahead lists' owner while their workers stand still.
    StreetSearchJob* CachedStreetJob() const { return m_cachedStreetJob.load(std::memory_order_acquire); }
    // Takes the job (or null) and answers the one cached before, which the caller destroys.
    StreetSearchJob* ExchangeCachedStreetJob(StreetSearchJob* job) {
        return m_cachedStreetJob.exchange(job, std::memory_order_acq_rel);
    }
    uint8_t NameOptionA() const { return m_nameOptionA; }
    uint8_t NameOptionB() const { return m_nameOptionB; }

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    void ReadSanitizeMasks();

    std::atomic<GeoContextList*> m_contexts{nullptr};
    std::atomic<WordSynonyms*> m_synonyms{nullptr};
    std::atomic<SynonymTables*> m_nameTables{nullptr};
    std::mutex m_nameTablesLock;
    std::atomic<int32_t> m_searchMargin{0};
    std::atomic<uint8_t> m_sanitizeCities{0};
    std::atomic<uint8_t> m_sanitizeZips{0};
    std::atomic<uint8_t> m_sanitizeStreets{0};
    const uint8_t m_nameOptionA = 0;
    const uint8_t m_nameOptionB = 1;
    std::atomic<CBlockPool*> m_entryPool{nullptr};
    std::atomic<CBlockPool*> m_matchNodePool{nullptr};
    std::atomic<CBlockPool*> m_reversePool{nullptr};
    std::atomic<StreetSearchJob*> m_cachedStreetJob{nullptr};
};

// The sanitize flag of a data vendor in a mask: bit v of the mask, none for v of 32 or more.
uint8_t Geo_SanitizeBit(int32_t mask, int32_t vendor);

GeoContextList* Geo_GetContextList();
GeoContext* Geo_GetContext(int32_t index);
SynonymTables* Geo_GetSynonymTables();
int32_t Geo_GetSearchMargin();
void* Geo_AllocTypeAheadEntry();
void* Geo_AllocMatchNode();
uint8_t Geo_SanitizeCities();
uint8_t Geo_SanitizeZips();
uint8_t Geo_SanitizeStreets();
uint8_t Geo_GetNameOptionA();
uint8_t Geo_GetNameOptionB();
// With sanitizeCities: the UTF-8 text reduced to 8-bit (Utf8ToNarrow) and its length; otherwise
// min(outSize, len) bytes copied, no terminator added.
int32_t Geo_CopyCityName(char* out, int32_t outSize, const char* text, int32_t len);
