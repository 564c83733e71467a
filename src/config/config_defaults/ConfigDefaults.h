// The built-in defaults: every setting the program reads has one, so the program runs without any
// layer file. Two chained hash tables keyed by the full setting name (section, backslash, key): the
// main table and a small override table that is searched first. Both are filled once before the
// settings store exists and only read afterwards, from any thread, without a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"

class CBlockPool;

// One registered default as the generated list holds it: an integer entry has no text.
struct ConfigDefaultValue {
    const char* key;
    int32_t intValue;
    const char* text;
};

// The generated lists, in the order of registration.
extern const ConfigDefaultValue kConfigMainDefaults[];
extern const uint32_t kConfigMainDefaultsCount;
extern const ConfigDefaultValue kConfigOverrideDefaults[];
extern const uint32_t kConfigOverrideDefaultsCount;

// A table entry. The key and text point at the program's constant texts and are never copied; a text
// entry has a non-null text (an empty text is a valid default).
struct ConfigDefaultEntry {
    const char* key;
    int32_t intValue;
    const char* text;
    ConfigDefaultEntry* next;

    bool IsText() const { return text != nullptr; }
};

class ConfigDefaults {
public:
    static constexpr uint32_t kMainBucketCount = 1019;
    static constexpr uint32_t kOverrideBucketCount = 47;
    // Entries come from a block pool in pages of this many bytes.
    static constexpr uint32_t kEntryPageBytes = 4096;
    // Keys shorter than this hash on their first and last byte only.
    static constexpr uint32_t kShortKeyBytes = 6;
    // The middle byte the hash takes, counted from the end.
    static constexpr uint32_t kHashByteFromEnd = 5;

    // The stored-value key of the ciphers is a setting, so an installation can give its own; its
    // default is the built-in key, registered from the cipher code's constant rather than copied here.
    static constexpr const char* kStoredValueKeySection = "Security";
    static constexpr const char* kStoredValueKeyName = "StoredValueKey";
    static constexpr const char* kStoredValueKeySetting = "Security\\StoredValueKey";

    // The two tables of the Config module; both null until RegisterAll creates them.
    struct Tables {
        ConfigDefaults* main = nullptr;
        ConfigDefaults* overrides = nullptr;
    };

    // Creates missing tables, then registers every entry of the generated lists, main first, and the
    // stored-value key at the end of the main table. When a
    // table cannot be created nothing is registered and the result is 0.
    static int RegisterAll(Tables& tables);
    // Empties and deletes both tables.
    static void DestroyAll(Tables& tables);

    // Override table first, then the main table. Asking for the other type logs an error and gives 0
    // or null; an absent key gives 0 or null silently.
    static int32_t GetInt(const Tables& tables, const char* key);
    static const char* GetString(const Tables& tables, const char* key);
    // The entry a lookup would reach, of either type; null when the key has no default.
    static const ConfigDefaultEntry* Lookup(const Tables& tables, const char* key);
    // Every key once, with the value a lookup gives: override entries, then main entries that the
    // override table does not hide, each table in bucket order. 1 when the list could be filled.
    static int ListAll(const Tables& tables, CDynArray<const ConfigDefaultEntry*>& list);

    // The hash looks at the length and at most three bytes, each with ASCII letters folded to upper
    // case, so that a name spelled in another letter case reaches the same bucket as it compares equal
    // there.
    static uint32_t HashKey(const char* key);

    // A table with its zeroed buckets and its entry pool; null when memory runs out.
    static ConfigDefaults* Create(uint32_t bucketCount);
    // Clears the table and frees its buckets, its pool and the table itself.
    static void Destroy(ConfigDefaults* table);

    const ConfigDefaultEntry* Find(const char* key) const;
    // Adds a copy of the three values at the head of its bucket, so the last registration of a key
    // wins. 0 when memory runs out.
    int Insert(const ConfigDefaultValue& value);
    // Frees every entry.
    void Clear();

    uint32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return m_bucketCount; }
    const ConfigDefaultEntry* BucketHead(uint32_t bucket) const {
        return bucket < m_bucketCount ? m_buckets[bucket] : nullptr;
    }

    // Use Create and Destroy; public only for the heap's object helpers.
    explicit ConfigDefaults(uint32_t bucketCount) : m_bucketCount(bucketCount) {}
    ~ConfigDefaults() = default;
    ConfigDefaults(const ConfigDefaults&) = delete;
    ConfigDefaults& operator=(const ConfigDefaults&) = delete;

private:
    uint32_t BucketOf(const char* key) const { return HashKey(key) % m_bucketCount; }
    void AppendAll(CDynArray<const ConfigDefaultEntry*>& list, const ConfigDefaults* hiding) const;

    ConfigDefaultEntry** m_buckets = nullptr;
    CBlockPool* m_pool = nullptr;
    uint32_t m_bucketCount;
    uint32_t m_count = 0;
    bool m_pooling = true;
    bool m_bucketsReady = false;
    // Set while ListAll walks the table. The settings browser lists from the type-ahead workers while a
    // tool or the user-interface thread may list too, so the mark is atomic.
    std::atomic<bool> m_iterating{false};
};
