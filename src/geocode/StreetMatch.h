// The records and containers of the street type-ahead (StreetSearchJob.h): one candidate street or
// numbered route of one grid cell of a place (StreetMatch, 32 bytes, kept in the street-list cache
// files byte for byte), the candidate order the prefix search bisects, and three chained hash sets
// whose nodes come from block pools: name sort keys (NameIdSet), route candidates already made
// (RouteNumberSet) and the postcodes of a place (PostcodeSet).
//
// Plain data and containers without locks: each job uses its own, on one worker thread at a time. A
// failed node allocation drops that insertion; a failed bucket allocation leaves a set empty.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CNarrowString.h"

class CBlockPool;

// One candidate. Stored little-endian field by field (Read/Write), never as a struct image.
//   0  u32  bit 31 in-area; bits 0-30 the name's sort key (street) or the Route Num row (route)
//   4  u32  street: Street Names offset of the base name (from 0x800000: street.snm); route: 0
//   8  u8   prefix code      9 u8 suffix code     10 u16 street-type code (all 0 for routes)
//   12 u16  index into the job's grids of the cell   14 u16 0
//   16 u32  layer bits of the grid id (0 or 0x30000000)
//   20 u8   jurisdiction byte of the first link that gave the name   21..23 0
//   24 4B   route: prefix letters, zero-padded       28 u32 route: packed route number (0: a street)
struct StreetMatch {
    static constexpr uint32_t kBytes = 32;
    static constexpr uint32_t kInAreaBit = 0x80000000u;
    static constexpr uint32_t kKeyMask = 0x7FFFFFFFu;
    static constexpr uint32_t kRoutePrefixBytes = 4;

    uint32_t key = 0;
    uint32_t nameOffset = 0;
    uint8_t prefix = 0;
    uint8_t suffix = 0;
    uint16_t type = 0;
    uint16_t cell = 0;
    uint16_t spare0 = 0;
    uint32_t layer = 0;
    uint8_t jurisdiction = 0;
    uint8_t spare1[3] = {};
    char routePrefix[kRoutePrefixBytes] = {};
    uint32_t routeCode = 0;

    bool InArea() const { return (key & kInAreaBit) != 0; }
    uint32_t SortKey() const { return key & kKeyMask; }
    bool IsRoute() const { return routeCode != 0; }
    void SetInArea(bool on) { key = on ? (key | kInAreaBit) : (key & kKeyMask); }

    static StreetMatch Read(const uint8_t* p);
    void Write(uint8_t* p) const;
};

// The candidate order: routes first (by packed number, unsigned, then prefix letters), then by key
// bits 0-30, prefix, type, suffix and cell, in-area first, then layer bits. -1, 0 or 1.
int CompareStreetMatch(const StreetMatch& a, const StreetMatch& b);
// The same street: key bits 0-30 and the three word codes equal.
bool IsSameStreet(const StreetMatch& a, const StreetMatch& b);
// The same route: packed numbers and prefix letters equal.
bool IsSameRoute(const StreetMatch& a, const StreetMatch& b);
// Whichever of the two the first record is.
bool DenotesSame(const StreetMatch& first, const StreetMatch& other);
// Sorts into the candidate order and keeps the first of every run of equal records; the storage is
// cut to the count. False when the sort found no scratch memory (the array is then left as it was).
bool StreetMatches_SortUnique(CDynArray<StreetMatch>& matches);

// The frame the three sets share: a bucket array of chains and a pool of nodes of one size.
class PooledChainsBase {
public:
    static constexpr uint32_t kPoolPageBytes = 4096;

    PooledChainsBase(uint32_t nodeBytes, int32_t buckets) : m_nodeBytes(nodeBytes), m_bucketCount(buckets) {}
    ~PooledChainsBase();
    PooledChainsBase(const PooledChainsBase&) = delete;
    PooledChainsBase& operator=(const PooledChainsBase&) = delete;

    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return m_bucketCount; }
    bool Ready() const { return m_ready != 0; }

protected:
    struct Link {
        Link* next;
    };
    // Allocates the buckets (and the pool) on first use; false without them.
    bool EnsureReady();
    void* NewNode();
    void Push(uint32_t bucket, Link* node);
    Link* Head(uint32_t bucket) const { return m_ready ? m_buckets[bucket] : nullptr; }
    // Runs destroy on every node, returns the nodes to the pool and empties the buckets.
    void ClearNodes(void (*destroy)(Link*));
    void ResizeBuckets(int32_t buckets, void (*destroy)(Link*));
    void DestroyAll(void (*destroy)(Link*));

private:
    Link** m_buckets = nullptr;
    CBlockPool* m_pool = nullptr;
    const uint32_t m_nodeBytes;
    int32_t m_bucketCount;
    int32_t m_count = 0;
    uint8_t m_usePool = 1;
    uint8_t m_ready = 0;
};

// Name sort keys; Insert always adds a node (a key inserted twice is held twice).
class NameIdSet : public PooledChainsBase {
public:
    static constexpr int32_t kDefaultBuckets = 1;
    NameIdSet() : PooledChainsBase(sizeof(Node), kDefaultBuckets) {}
    ~NameIdSet() { Destroy(); }

    void Insert(uint32_t key);
    bool Find(uint32_t key) const;
    void Clear() { ClearNodes(nullptr); }
    void Resize(int32_t buckets) { ResizeBuckets(buckets, nullptr); }
    void Destroy() { DestroyAll(nullptr); }

private:
    struct Node {
        Link link;
        uint32_t key;
    };
};

// Route candidates of one gathering, equal when number, letters, cell, jurisdiction, layer and in-area
// bit are.
class RouteNumberSet : public PooledChainsBase {
public:
    static constexpr int32_t kBuckets = 99;
    RouteNumberSet() : PooledChainsBase(sizeof(Node), kBuckets) {}
    ~RouteNumberSet() { Destroy(); }

    bool Find(const StreetMatch& record) const;
    void Insert(const StreetMatch& record);
    void Clear() { ClearNodes(nullptr); }
    void Destroy() { DestroyAll(nullptr); }
    static uint32_t BucketOf(const StreetMatch& record);

private:
    struct Node {
        Link link;
        StreetMatch record;
    };
};

// Postcode texts with a value; equal when length and bytes are.
class PostcodeSet : public PooledChainsBase {
public:
    explicit PostcodeSet(int32_t buckets = 1) : PooledChainsBase(sizeof(Node), buckets) {}
    ~PostcodeSet() { Destroy(); }

    // False (nothing added) when an equal key is there or no node could be had.
    bool Add(const char* text, int32_t length, int32_t value);
    bool Find(const char* text, int32_t length) const;
    void Resize(int32_t buckets) { ResizeBuckets(buckets, DestroyNode); }
    void Clear() { ClearNodes(DestroyNode); }
    void Destroy() { DestroyAll(DestroyNode); }
    // Bytes taken as signed: c[0] ^ ((c[n/3] ^ (c[2n/3] << 8)) << 8) ^ n, and ^ (c[n-1] << 24) past
    // one byte; 0 for an empty key.
    static uint32_t Hash(const char* text, int32_t length);

private:
    struct Node {
        Link link;
        CNarrowString key;
        int32_t value;
    };
    static void DestroyNode(Link* node);
};
