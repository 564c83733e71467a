/*
 * Holds what all geocoder contexts share: the context registry, the word synonyms, the block
 * pools, the search margin and the sanitize flags. Init fills these and publishes them with atomic
 * stores; the getters here first make sure the module is initialised and then load the value, so
 * they need no lock. The street synonym tables are the exception, built under a mutex on first
 * request. Uninit takes everything down in dependency order. The free functions at the end forward
 * to the single instance.
 */
#include "geocode/GeoModule.h"

#include <cstring>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "data/DataModule.h"
#include "data/DataVersion.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CSyncLock.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoContextList.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/SynonymTables.h"
#include "geocode/address/WordSynonyms.h"
#include "grid/GridModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"
#include "stopmgr/StopMgrModule.h"

namespace {

constexpr int32_t kVendorBits = 32;

// The pointer is swapped for null before the object is destroyed, so a later load sees null and a
// repeated call cannot delete the same object twice.
template <class T> void Delete(std::atomic<T*>& member) {
    HeapDelete(member.exchange(nullptr, std::memory_order_acq_rel));
}

// A pool that could not be created gives null blocks, so callers must check the result.
void* AllocFrom(CBlockPool* pool) {
    return pool ? pool->Alloc() : nullptr;
}

} // namespace

uint8_t Geo_SanitizeBit(int32_t mask, int32_t vendor) {
    // Shifting a 32-bit value by 32 or more is undefined, so a vendor outside 0 to 31 is answered
    // with 0.
    if (vendor < 0 || vendor >= kVendorBits) return 0;
    // Mask 5 has bits 0 and 2 set: vendor 2 gives 1, vendor 1 gives 0.
    return (uint32_t(mask) >> vendor) & 1u ? 1 : 0;
}

GeoModule::~GeoModule() {
    // Done in the destructor body because the members still exist at this point.
    ShutDownAtExit();
}

GeoModule& GeoModule::Instance() {
    // The modules it stands on are made first, so that they are destroyed after it; once, since every
    // look-up of a context or a flag comes here (and the chain of theirs showed in every search).
    static GeoModule& module = []() -> GeoModule& {
        DQorUtil::Instance();
        ConfigModule::Instance();
        DataModule::Instance();
        GridModule::Instance();
        LanguageModule::Instance();
        LinkModule::Instance();
        RegionModule::Instance();
        StopMgrModule::Instance();
        static GeoModule made;
        return made;
    }();
    return module;
}

// These are the same modules, in the same order, that Instance creates; a module added to one list
// belongs in the other too.
void GeoModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(DataModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(LanguageModule::Instance());
    AddDependency(LinkModule::Instance());
    AddDependency(RegionModule::Instance());
    AddDependency(StopMgrModule::Instance());
}

int GeoModule::Init() {
    m_entryPool.store(HeapNew<CBlockPool>(kEntryBlockBytes, CSyncLock::kCriticalSection, kPoolPageBytes),
                      std::memory_order_release);
    m_matchNodePool.store(HeapNew<CBlockPool>(kMatchNodeBytes, CSyncLock::kCriticalSection, kPoolPageBytes),
                          std::memory_order_release);
    m_reversePool.store(HeapNew<CBlockPool>(kReverseBlockBytes, CSyncLock::kCriticalSection, kPoolPageBytes),
                        std::memory_order_release);
    m_contexts.store(HeapNew<GeoContextList>(), std::memory_order_release);
    WordSynonyms* synonyms = HeapNew<WordSynonyms>();
    // A missing or unreadable synonym.tab leaves the table empty; the geocoder works without it.
    if (synonyms) synonyms->Load();
    // Published only after loading, so no reader sees a half-filled table.
    m_synonyms.store(synonyms, std::memory_order_release);
    m_searchMargin.store(kSearchMargin, std::memory_order_release);
    ReadSanitizeMasks();
    // Only the registry and the synonyms decide success; a missing pool shows up later as null
    // allocations.
    return m_contexts.load() && m_synonyms.load() ? 1 : 0;
}

// Each setting is a mask with one bit per data vendor, and the current data's vendor picks the
// bit. Without a settings store the masks are 0 and all three flags are off.
void GeoModule::ReadSanitizeMasks() {
    DataVersionInfo version;
    DataVersion::GetCurrent(version);
    const int32_t vendor = VendorCodeToEnum(version.parts[DataVersionInfo::kVendor]);
    ConfigStore* store = GetConfigStore();
    auto mask = [store](const char* key) { return store ? store->GetInt(kSection, key) : 0; };
    m_sanitizeCities.store(Geo_SanitizeBit(mask("SanitizeCitiesBitMask"), vendor));
    m_sanitizeZips.store(Geo_SanitizeBit(mask("SanitizeZipsBitMask"), vendor));
    m_sanitizeStreets.store(Geo_SanitizeBit(mask("SanitizeStreetsBitMask"), vendor));
}

// The contexts go before the synonyms because each keeps a plain pointer to that table. The pools
// go last, so that anything still using their blocks is deleted first.
int GeoModule::Uninit(int, int) {
    Delete(m_cachedStreetJob);
    Delete(m_contexts);
    Delete(m_synonyms);
    Delete(m_nameTables);
    Delete(m_entryPool);
    Delete(m_matchNodePool);
    Delete(m_reversePool);
    return 1;
}

GeoContextList* GeoModule::GetContextList() {
    EnsureInit();
    return m_contexts.load(std::memory_order_acquire);
}

WordSynonyms* GeoModule::GetWordSynonyms() {
    EnsureInit();
    return m_synonyms.load(std::memory_order_acquire);
}

SynonymTables* GeoModule::GetSynonymTables() {
    EnsureInit();
    if (SynonymTables* built = m_nameTables.load(std::memory_order_acquire)) return built;
    // Tables built after shutdown would have nobody to delete them, so null is returned instead.
    if (IsShutDown()) return nullptr;
    std::lock_guard<std::mutex> guard(m_nameTablesLock);
    // Checked again under the lock because another thread may have built the tables while this one
    // waited. If memory runs out, null is stored and the next call tries again.
    if (SynonymTables* built = m_nameTables.load(std::memory_order_acquire)) return built;
    SynonymTables* tables = HeapNew<SynonymTables>();
    m_nameTables.store(tables, std::memory_order_release);
    return tables;
}

int32_t GeoModule::GetSearchMargin() {
    EnsureInit();
    return m_searchMargin.load(std::memory_order_acquire);
}

CBlockPool* GeoModule::EntryPool() {
    EnsureInit();
    return m_entryPool.load(std::memory_order_acquire);
}
CBlockPool* GeoModule::MatchNodePool() {
    EnsureInit();
    return m_matchNodePool.load(std::memory_order_acquire);
}
CBlockPool* GeoModule::ReversePool() {
    EnsureInit();
    return m_reversePool.load(std::memory_order_acquire);
}
void* GeoModule::AllocTypeAheadEntry() {
    return AllocFrom(EntryPool());
}
void* GeoModule::AllocMatchNode() {
    return AllocFrom(MatchNodePool());
}
void* GeoModule::AllocReverseBlock() {
    return AllocFrom(ReversePool());
}

uint8_t GeoModule::SanitizeCities() {
    EnsureInit();
    return m_sanitizeCities.load(std::memory_order_acquire);
}
uint8_t GeoModule::SanitizeZips() {
    EnsureInit();
    return m_sanitizeZips.load(std::memory_order_acquire);
}
uint8_t GeoModule::SanitizeStreets() {
    EnsureInit();
    return m_sanitizeStreets.load(std::memory_order_acquire);
}

GeoContextList* Geo_GetContextList() {
    return GeoModule::Instance().GetContextList();
}
// The pointer carries no ownership and is valid only until the context of that index is deleted.
GeoContext* Geo_GetContext(int32_t index) {
    GeoContextList* list = Geo_GetContextList();
    return list ? list->Get(index) : nullptr;
}
SynonymTables* Geo_GetSynonymTables() {
    return GeoModule::Instance().GetSynonymTables();
}
int32_t Geo_GetSearchMargin() {
    return GeoModule::Instance().GetSearchMargin();
}
void* Geo_AllocTypeAheadEntry() {
    return GeoModule::Instance().AllocTypeAheadEntry();
}
void* Geo_AllocMatchNode() {
    return GeoModule::Instance().AllocMatchNode();
}
uint8_t Geo_SanitizeCities() {
    return GeoModule::Instance().SanitizeCities();
}
uint8_t Geo_SanitizeZips() {
    return GeoModule::Instance().SanitizeZips();
}
uint8_t Geo_SanitizeStreets() {
    return GeoModule::Instance().SanitizeStreets();
}
uint8_t Geo_GetNameOptionA() {
    return GeoModule::Instance().NameOptionA();
}
uint8_t Geo_GetNameOptionB() {
    return GeoModule::Instance().NameOptionB();
}

// Returns the number of bytes written. With sanitizing off, the bytes are copied as they are and
// no terminator is added: 12 bytes into a buffer of 8 give 8, so the caller must go by the
// returned length.
int32_t Geo_CopyCityName(char* out, int32_t outSize, const char* text, int32_t len) {
    if (Geo_SanitizeCities()) return Utf8ToNarrow(out, outSize, text, len);
    if (out == nullptr || text == nullptr || outSize <= 0 || len <= 0) return 0;
    const int32_t n = outSize < len ? outSize : len;
    std::memcpy(out, text, size_t(n));
    return n;
}
