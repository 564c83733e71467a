// The roadside-assistance clubs: which club serves the country the vehicle is in, with its service
// name, telephone number and icon. The clubs come from an XML file of the map data in the information
// folder (LRInfoDir + "RoadsideAsst\DataFile"), which lists, per data region, one club per country
// under the country's jurisdiction code. The application hub makes the table on first use (its row
// kRoadside: both flags set, InitTable, Load) and destroys it with the hub; it is not loaded again
// while the program runs.
//
// A chained table of 256 buckets keyed by the country code (taken unsigned modulo the bucket count);
// a node holds the key, the club and the next node, and comes from a block pool of one node's size.
// The first club of a country is kept.
//
// The file is outside input: a file that is missing, too large, not well formed, nested too deep or
// naming too many elements leaves an empty table and a line in the log.
//
// Threads: loaded and read on the user-interface thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/AppHub.h"
#include "dqorutil/CWideString.h"

class CBlockPool;

struct RoadsideClub {
    int32_t countryCode = 0;
    CWideString clubName;
    CWideString serviceName;
    CWideString phone;
    CWideString iconName;
};

class RoadsideClubs : public AppHubMember {
public:
    static constexpr int32_t kBucketCount = 256;
    // The data file's bounds: beyond them the parser is not asked. A club is an element of five
    // fields, a data region holds one per country.
    static constexpr uint64_t kMaxFileBytes = 1u << 20;
    static constexpr uint32_t kMaxElements = 16384;
    static constexpr uint32_t kMaxDepth = 16;

    struct Node {
        int32_t key;
        RoadsideClub club;
        Node* next;
    };

    RoadsideClubs() = default;
    // Destroy.
    ~RoadsideClubs() override;
    RoadsideClubs(const RoadsideClubs&) = delete;
    RoadsideClubs& operator=(const RoadsideClubs&) = delete;

    // The table of the data file for the current data region; empty when anything is missing or bad.
    void Load();
    // The club of the country of the road nearest the position (micro-degrees) into out; false when
    // the table is empty, the position snaps to no road within 10 km or its country has no club.
    bool FindForLocation(int32_t latitude, int32_t longitude, RoadsideClub& out);
    // What the roadside screen calls.
    bool FindClub(int32_t latitude, int32_t longitude, RoadsideClub& out) {
        return FindForLocation(latitude, longitude, out);
    }
    bool Lookup(int32_t countryCode, RoadsideClub& out);
    // Adds the club under key unless the key is there already (or no node can be had).
    void Insert(int32_t key, const RoadsideClub& club);
    Node* FindNode(int32_t key);
    Node* NewNode();
    void FreeNode(Node* node);
    void RemoveAll();
    // RemoveAll, the pool and the bucket array given back, 256 buckets again, InitTable; whether the
    // buckets exist.
    bool Reset();
    void InitTable();
    void Destroy();

    int32_t ItemCount() const { return m_itemCount; }
    int32_t BucketCount() const { return m_bucketCount; }
    uint32_t BucketOf(int32_t key) const {
        return m_bucketCount > 0 ? uint32_t(key) % uint32_t(m_bucketCount) : 0;
    }
    // The chain of a bucket (tests), null for none.
    const Node* Bucket(uint32_t bucket) const {
        return m_buckets != nullptr && bucket < uint32_t(m_bucketCount) ? m_buckets[bucket] : nullptr;
    }
    // The hub's two flags.
    void SetOwns(bool owns) { m_owns = owns; }
    void SetUsePool(bool usePool) { m_usePool = usePool; }
    bool UsesPool() const { return m_usePool; }
    CBlockPool* NodePool() const { return m_nodePool; }

    // The data file's bytes read into the table for the data region regionNumber (Load's steps after
    // the file is read; the bytes need no terminator). Whether a matching data region was found.
    bool ReadClubs(const char* bytes, size_t size, int32_t regionNumber);

private:
    Node** m_buckets = nullptr;
    CBlockPool* m_nodePool = nullptr;
    int32_t m_bucketCount = 0;
    int32_t m_itemCount = 0;
    bool m_owns = false;
    bool m_usePool = false;
    bool m_bucketsAllocated = false;
    uint8_t m_reserved = 0;
    void* m_auxiliary = nullptr;
};

// A country code as the data file writes it: decimal, leading text only (blanks and a sign allowed
// before the digits); 0 for no digits and for a value beyond 32 bits.
int32_t ParseRoadsideCountryCode(const char* text);

// A table as the hub makes it (both flags set, InitTable, Load), on the program heap (HeapDelete);
// null without memory.
RoadsideClubs* MakeLoadedRoadsideClubs();
// The hub's row kRoadside.
void RegisterRoadsideClubs();
// The hub's table (made and loaded on first use); null without a hub or without the registration.
RoadsideClubs* GetRoadsideClubs();
