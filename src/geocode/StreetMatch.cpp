/*
 * Provides the candidate record's byte form, its ordering and equality rules, and the pooled hash
 * sets used while candidates are gathered. Sorting brings equal records together so that one pass
 * can drop the repeats. The sets share one life cycle: the first NewNode creates pool and buckets,
 * the derived set fills the node, and Push links it at the head of its chain. Clearing keeps pool
 * and buckets for reuse, while destroying gives them up until the next insertion.
 */
#include "geocode/StreetMatch.h"

#include <cstring>
#include <new>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/SafeSort.h"
#include "grid/GridBytes.h"

// Needs 32 readable bytes at p. The offsets mirror Write, and the spare bytes are carried along,
// so reading and writing back gives the same 32 bytes.
StreetMatch StreetMatch::Read(const uint8_t* p) {
    StreetMatch m;
    m.key = LoadU32(p + 0);
    m.nameOffset = LoadU32(p + 4);
    m.prefix = p[8];
    m.suffix = p[9];
    m.type = LoadU16(p + 10);
    m.cell = LoadU16(p + 12);
    m.spare0 = LoadU16(p + 14);
    m.layer = LoadU32(p + 16);
    m.jurisdiction = p[20];
    std::memcpy(m.spare1, p + 21, 3);
    std::memcpy(m.routePrefix, p + 24, kRoutePrefixBytes);
    m.routeCode = LoadU32(p + 28);
    return m;
}

void StreetMatch::Write(uint8_t* p) const {
    StoreU32(p + 0, key);
    StoreU32(p + 4, nameOffset);
    p[8] = prefix;
    p[9] = suffix;
    StoreU16(p + 10, type);
    StoreU16(p + 12, cell);
    StoreU16(p + 14, spare0);
    StoreU32(p + 16, layer);
    p[20] = jurisdiction;
    std::memcpy(p + 21, spare1, 3);
    std::memcpy(p + 24, routePrefix, kRoutePrefixBytes);
    StoreU32(p + 28, routeCode);
}

namespace {

// Compares instead of subtracting, because unsigned differences wrap: 1 minus 0xFFFFFFFF is 2,
// which would put 1 after it.
template <class T> int Order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The letters may fill all four bytes with no terminator, so the comparison is bounded.
int ComparePrefixLetters(const StreetMatch& a, const StreetMatch& b) {
    const int c = std::strncmp(a.routePrefix, b.routePrefix, StreetMatch::kRoutePrefixBytes);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// nameOffset, jurisdiction and the spare bytes take no part, so records differing only there are
// equal and StreetMatches_SortUnique keeps one of them.
int CompareStreetMatch(const StreetMatch& a, const StreetMatch& b) {
    if (a.IsRoute() != b.IsRoute()) return a.IsRoute() ? -1 : 1;
    if (a.IsRoute()) {
        if (int c = Order(a.routeCode, b.routeCode)) return c;
        if (int c = ComparePrefixLetters(a, b)) return c;
    }
    // The in-area bit is masked off here and compared only after the cell: keys 0x80000005 and 5
    // both count as 5, which keeps a street's records together.
    if (int c = Order(a.SortKey(), b.SortKey())) return c;
    if (int c = Order(a.prefix, b.prefix)) return c;
    if (int c = Order(a.type, b.type)) return c;
    if (int c = Order(a.suffix, b.suffix)) return c;
    if (int c = Order(a.cell, b.cell)) return c;
    if (a.InArea() != b.InArea()) return a.InArea() ? -1 : 1;
    return Order(a.layer, b.layer);
}

// Cell, layer and in-area bit are left out, so one street running through several cells is still
// the same street.
bool IsSameStreet(const StreetMatch& a, const StreetMatch& b) {
    return a.SortKey() == b.SortKey() && a.prefix == b.prefix && a.suffix == b.suffix && a.type == b.type;
}

bool IsSameRoute(const StreetMatch& a, const StreetMatch& b) {
    return a.routeCode == b.routeCode && ComparePrefixLetters(a, b) == 0;
}

bool DenotesSame(const StreetMatch& first, const StreetMatch& other) {
    // Mixed kinds are ruled out first, because a route's row number and a street's sort key share
    // the same field and could be equal by chance.
    if (first.IsRoute() != other.IsRoute()) return false;
    return first.IsRoute() ? IsSameRoute(first, other) : IsSameStreet(first, other);
}

bool StreetMatches_SortUnique(CDynArray<StreetMatch>& matches) {
    const uint32_t n = matches.Count();
    if (n < 2) return true;
    StreetMatch* data = matches.Data();
    if (!SortElements(data, n, sizeof(StreetMatch), [](const void* a, const void* b) {
            return CompareStreetMatch(*static_cast<const StreetMatch*>(a),
                                      *static_cast<const StreetMatch*>(b));
        }))
        return false;
    // data[kept - 1] is the last record kept, and later ones move down over repeats: A A B B C
    // becomes A B C with kept at 3.
    uint32_t kept = 1;
    for (uint32_t i = 1; i < n; ++i)
        if (CompareStreetMatch(data[kept - 1], data[i]) != 0) data[kept++] = data[i];
    matches.SetCount(kept);
    if (matches.OwnsStorage() && matches.Capacity() != kept) matches.SetCapacity(kept);
    return true;
}

// ---- the chained sets ----

PooledChainsBase::~PooledChainsBase() {
    // The derived sets have already destroyed their nodes with their own callback, so this finds
    // none left. A new set whose nodes need a destructor must do the same, as no callback is
    // passed here.
    DestroyAll(nullptr);
}

bool PooledChainsBase::EnsureReady() {
    if (m_ready) return true;
    // The count is the divisor when a bucket is chosen, so it must not be 0.
    if (m_bucketCount < 1) m_bucketCount = 1;
    if (m_pool == nullptr && m_usePool) {
        m_pool = HeapNew<CBlockPool>(m_nodeBytes, CSyncLock::kNone, kPoolPageBytes);
        if (m_pool == nullptr) return false;
    }
    m_buckets = static_cast<Link**>(CHeap::Alloc(size_t(m_bucketCount) * sizeof(Link*)));
    // The pool stays after this failure, and the next attempt reuses it because m_pool is no
    // longer null.
    if (m_buckets == nullptr) return false;
    std::memset(static_cast<void*>(m_buckets), 0, size_t(m_bucketCount) * sizeof(Link*));
    m_ready = 1;
    return true;
}

// Returns raw memory without running a constructor. Calling it before Push also guarantees that
// the buckets exist.
void* PooledChainsBase::NewNode() {
    if (!EnsureReady()) return nullptr;
    return m_pool ? m_pool->Alloc() : nullptr;
}

void PooledChainsBase::Push(uint32_t bucket, Link* node) {
    node->next = m_buckets[bucket];
    m_buckets[bucket] = node;
    ++m_count;
}

void PooledChainsBase::ClearNodes(void (*destroy)(Link*)) {
    if (!m_ready) return;
    for (int32_t b = 0; b < m_bucketCount; ++b) {
        for (Link* node = m_buckets[b]; node != nullptr;) {
            // The successor is read before the node goes back to the pool, after which its link
            // may no longer be used.
            Link* next = node->next;
            if (destroy) destroy(node);
            m_pool->Free(node);
            node = next;
        }
        m_buckets[b] = nullptr;
    }
    m_count = 0;
}

// The contents are discarded, not spread over the new buckets, so resize before filling.
void PooledChainsBase::ResizeBuckets(int32_t buckets, void (*destroy)(Link*)) {
    DestroyAll(destroy);
    m_bucketCount = buckets < 1 ? 1 : buckets;
    EnsureReady();
}

void PooledChainsBase::DestroyAll(void (*destroy)(Link*)) {
    // The nodes go back before their pool is deleted. Clearing m_ready and the pointers lets this
    // run twice, as it does when a derived and then the base destructor call it.
    ClearNodes(destroy);
    if (m_buckets) ProgramFree(m_buckets);
    m_buckets = nullptr;
    m_ready = 0;
    HeapDelete(m_pool);
    m_pool = nullptr;
}

void NameIdSet::Insert(uint32_t key) {
    auto* node = static_cast<Node*>(NewNode());
    if (node == nullptr) return;
    node->key = key;
    Push(key % uint32_t(BucketCount()), &node->link);
}

bool NameIdSet::Find(uint32_t key) const {
    // Node begins with its link, which is what makes the cast from Link valid. With the default
    // single bucket this is a scan of the whole set.
    for (const Link* l = Head(key % uint32_t(BucketCount())); l != nullptr; l = l->next)
        if (reinterpret_cast<const Node*>(l)->key == key) return true;
    return false;
}

// Uses only fields that SameRouteCandidate also compares, so equal records share a bucket. Route
// code 5 in cell 1 gives 0x10005, or 65541, and bucket 3.
uint32_t RouteNumberSet::BucketOf(const StreetMatch& r) {
    return (r.routeCode | (uint32_t(r.cell) << 16)) % uint32_t(kBuckets);
}

namespace {

// Unlike CompareStreetMatch this looks at jurisdiction and ignores the sort key.
bool SameRouteCandidate(const StreetMatch& a, const StreetMatch& b) {
    return a.routeCode == b.routeCode &&
           std::strncmp(a.routePrefix, b.routePrefix, StreetMatch::kRoutePrefixBytes) == 0 &&
           a.cell == b.cell && a.jurisdiction == b.jurisdiction && a.layer == b.layer &&
           a.InArea() == b.InArea();
}

} // namespace

bool RouteNumberSet::Find(const StreetMatch& record) const {
    for (const Link* l = Head(BucketOf(record)); l != nullptr; l = l->next)
        if (SameRouteCandidate(reinterpret_cast<const Node*>(l)->record, record)) return true;
    return false;
}

// Does not look for an equal record; a caller that wants no repeats has to call Find first.
void RouteNumberSet::Insert(const StreetMatch& record) {
    auto* node = static_cast<Node*>(NewNode());
    if (node == nullptr) return;
    node->record = record;
    Push(BucketOf(record), &node->link);
}

uint32_t PostcodeSet::Hash(const char* text, int32_t n) {
    if (text == nullptr || n <= 0) return 0;
    // Sign extension is part of the hash: byte 0xE9 becomes 0xFFFFFFE9 and alters the upper bits
    // too. For "AB1" the result is 0x31314242.
    auto c = [text](int32_t i) { return uint32_t(int32_t(static_cast<signed char>(text[i]))); };
    uint32_t h = c(0) ^ ((c(n / 3) ^ (c(2 * n / 3) << 8)) << 8) ^ uint32_t(n);
    if (n > 1) h ^= c(n - 1) << 24;
    return h;
}

bool PostcodeSet::Find(const char* text, int32_t length) const {
    // Before the first insertion the bucket count may still be below 1, since EnsureReady corrects
    // it, so this leaves ahead of the modulus.
    if (!Ready()) return false;
    for (const Link* l = Head(Hash(text, length) % uint32_t(BucketCount())); l != nullptr; l = l->next) {
        const CNarrowString& key = reinterpret_cast<const Node*>(l)->key;
        // Lengths are compared first, and an empty key skips memcmp, so text may be null when
        // length is 0.
        if (int32_t(key.GetLength()) == length &&
            (length == 0 || std::memcmp(key.GetBuffer(), text, size_t(length)) == 0))
            return true;
    }
    return false;
}

bool PostcodeSet::Add(const char* text, int32_t length, int32_t value) {
    // An equal key keeps its old value; the new one is ignored.
    if (Find(text, length)) return false;
    void* block = NewNode();
    if (block == nullptr) return false;
    // The key member is an object with a constructor, so it is built in place in the raw block;
    // DestroyNode is the counterpart.
    auto* node = new (block) Node{};
    node->key.Assign(text ? text : "", length);
    node->value = value;
    Push(Hash(text, length) % uint32_t(BucketCount()), &node->link);
    return true;
}

// Ends the node's life only; ClearNodes then returns the memory to the pool.
void PostcodeSet::DestroyNode(Link* node) {
    reinterpret_cast<Node*>(node)->~Node();
}
