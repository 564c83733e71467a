/*
 * Holds the default values of settings in two hash tables and answers from the overrides first,
 * then from the main table. RegisterAll creates and fills both, GetInt and GetString read through
 * Lookup, ListAll merges them into one list, and DestroyAll releases them. Within a table, entries
 * are chained per bucket with the newest in front. They keep the key and text pointers they were
 * given, so those strings must outlive the table.
 */
#include "config/config_defaults/ConfigDefaults.h"

#include <cstring>

#include "config/ConfigServices.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/StoredValue.h"

namespace {

// Filled once under the module lock and read-only afterwards: the pool needs no lock of its own.
constexpr int kPoolUnlocked = 0;

void RegisterList(ConfigDefaults* table, const ConfigDefaultValue* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        table->Insert(values[i]);
}

} // namespace

// Hashes folded bytes, so spellings that differ only in letter case share a bucket; Find compares
// without case and depends on that. A null key is logged and hashes to 0, an empty one gives 0
// silently.
uint32_t ConfigDefaults::HashKey(const char* key) {
    if (key == nullptr) {
        ConfigServices::LogError(__FILE__, __LINE__, "Config key did not hash correctly");
        return 0;
    }
    size_t n = std::strlen(key);
    if (n == 0) return 0;
    // Bytes enter the hash as signed 8-bit values, as the table has always been laid out.
    auto at = [key](size_t i) {
        return static_cast<int32_t>(static_cast<int8_t>(ConfigServices::FoldByte(key[i])));
    };
    int32_t hash;
    // Short keys take this branch because the other one reads kHashByteFromEnd bytes back from the
    // end; kShortKeyBytes must not be smaller than that, or the index would wrap below zero.
    if (n < kShortKeyBytes) {
        hash = at(n - 1) + at(0);
    } else {
        hash = at(n - kHashByteFromEnd) ^ static_cast<int32_t>(n << 8) ^ at(n - 1);
    }
    return static_cast<uint32_t>(hash);
}

ConfigDefaults* ConfigDefaults::Create(uint32_t bucketCount) {
    if (bucketCount == 0) return nullptr;
    ConfigDefaults* table = HeapNew<ConfigDefaults>(bucketCount);
    if (table == nullptr) return nullptr;
    size_t bytes = sizeof(ConfigDefaultEntry*) * bucketCount;
    table->m_buckets = static_cast<ConfigDefaultEntry**>(AllocBlock(bytes, nullptr, true, false));
    if (table->m_pooling)
        table->m_pool = HeapNew<CBlockPool>(static_cast<uint32_t>(sizeof(ConfigDefaultEntry)), kPoolUnlocked,
                                            kEntryPageBytes);
    // Both allocations are checked together, and Destroy takes the half-built table apart.
    if (table->m_buckets == nullptr || (table->m_pooling && table->m_pool == nullptr)) {
        Destroy(table);
        return nullptr;
    }
    std::memset(table->m_buckets, 0, bytes);
    // Set only after the bucket heads are zeroed: Clear, Insert and Find test it before they touch
    // a bucket.
    table->m_bucketsReady = true;
    return table;
}

void ConfigDefaults::Destroy(ConfigDefaults* table) {
    if (table == nullptr) return;
    // The entries go first, since Clear walks the buckets and gives pooled entries back to the
    // pool; both must still exist at that point.
    table->Clear();
    ProgramFree(table->m_buckets);
    HeapDelete(table->m_pool);
    HeapDelete(table);
}

void ConfigDefaults::Clear() {
    if (!m_bucketsReady) return;
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        ConfigDefaultEntry* e = m_buckets[b];
        while (e) {
            // Read before the entry is freed, as the link lies inside it.
            ConfigDefaultEntry* next = e->next;
            if (m_pooling) {
                m_pool->Free(e);
            } else {
                ProgramFree(e);
            }
            e = next;
        }
        m_buckets[b] = nullptr;
    }
    m_count = 0;
}

// Puts the entry at the front of its bucket without looking for the key. A second entry for a key
// therefore hides the first from Find, but both are counted and both are met by AppendAll. Returns
// 0 when the table is not ready, the key is null or memory runs out.
int ConfigDefaults::Insert(const ConfigDefaultValue& value) {
    if (!m_bucketsReady || value.key == nullptr) return 0;
    void* block = m_pooling ? m_pool->Alloc() : AllocBlock(sizeof(ConfigDefaultEntry), nullptr, true, false);
    if (block == nullptr) return 0;
    uint32_t b = BucketOf(value.key);
    auto* e = static_cast<ConfigDefaultEntry*>(block);
    e->key = value.key;
    e->intValue = value.intValue;
    e->text = value.text;
    e->next = m_buckets[b];
    m_buckets[b] = e;
    ++m_count;
    return 1;
}

const ConfigDefaultEntry* ConfigDefaults::Find(const char* key) const {
    if (!m_bucketsReady) return nullptr;
    for (const ConfigDefaultEntry* e = m_buckets[BucketOf(key)]; e; e = e->next) {
        if (ConfigServices::EqualNoCase(e->key, key)) return e;
    }
    return nullptr;
}

// Tables that already exist are kept, but their entries are inserted again, so a repeated call
// would leave duplicates. If one table cannot be created, the other stays in tables until
// DestroyAll.
int ConfigDefaults::RegisterAll(Tables& tables) {
    if (tables.main == nullptr) tables.main = Create(kMainBucketCount);
    if (tables.overrides == nullptr) tables.overrides = Create(kOverrideBucketCount);
    if (tables.main == nullptr || tables.overrides == nullptr) return 0;
    RegisterList(tables.main, kConfigMainDefaults, kConfigMainDefaultsCount);
    RegisterList(tables.overrides, kConfigOverrideDefaults, kConfigOverrideDefaultsCount);
    // Inserted last, so Find meets it before any entry of the same key from the main list.
    tables.main->Insert({kStoredValueKeySetting, 0, kDefaultStoredValueKey});
    return 1;
}

void ConfigDefaults::DestroyAll(Tables& tables) {
    Destroy(tables.main);
    Destroy(tables.overrides);
    // With the pointers cleared, lookups find nothing and RegisterAll can build new tables.
    tables.main = nullptr;
    tables.overrides = nullptr;
}

// An override wins by its key alone. If it holds the wrong kind of value, GetInt and GetString log
// that and give up; they do not go on to the main table.
const ConfigDefaultEntry* ConfigDefaults::Lookup(const Tables& tables, const char* key) {
    if (key == nullptr) return nullptr;
    if (tables.overrides) {
        if (const ConfigDefaultEntry* e = tables.overrides->Find(key)) return e;
    }
    return tables.main ? tables.main->Find(key) : nullptr;
}

// The result 0 can mean a stored 0, an unknown key or a text entry; only the last is logged.
int32_t ConfigDefaults::GetInt(const Tables& tables, const char* key) {
    const ConfigDefaultEntry* e = Lookup(tables, key);
    if (e == nullptr) return 0;
    if (e->IsText()) {
        ConfigServices::LogError(__FILE__, __LINE__, "Config int value is really a string %s", key);
        return 0;
    }
    return e->intValue;
}

const char* ConfigDefaults::GetString(const Tables& tables, const char* key) {
    const ConfigDefaultEntry* e = Lookup(tables, key);
    if (e == nullptr) return nullptr;
    if (!e->IsText()) {
        ConfigServices::LogError(__FILE__, __LINE__, "Config string value is really an int %s", key);
        return nullptr;
    }
    return e->text;
}

// Lists entries bucket by bucket, so the order is not that of the keys. Keys found in hiding are
// left out. The list receives pointers into the table, which are valid only until it is cleared or
// destroyed.
void ConfigDefaults::AppendAll(CDynArray<const ConfigDefaultEntry*>& list,
                               const ConfigDefaults* hiding) const {
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        for (const ConfigDefaultEntry* e = m_buckets[b]; e; e = e->next) {
            if (hiding && hiding->Find(e->key)) continue;
            list.Append(&e, 1);
        }
    }
}

int ConfigDefaults::ListAll(const Tables& tables, CDynArray<const ConfigDefaultEntry*>& list) {
    list.SetCount(0);
    if (tables.main == nullptr || tables.overrides == nullptr) return 0;
    // The sum is an upper limit, as overridden main entries are skipped: 10 main entries and 3
    // overrides with 2 keys in common reserve 13 places and fill 11. On failure the list stays
    // empty.
    if (!list.SetCapacity(tables.main->Count() + tables.overrides->Count())) return 0;
    tables.overrides->AppendAll(list, nullptr);
    tables.main->m_iterating = true;
    tables.main->AppendAll(list, tables.overrides);
    tables.main->m_iterating = false;
    return 1;
}
