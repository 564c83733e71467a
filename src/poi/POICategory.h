// The category tree of places: every POI carries a type code, which is the id of its category, and the
// categories form a tree. Each set keeps its own tree; the set manager keeps one merged tree of all
// registered sets whose counts add up the sets' POIs; screens and searches take references to it.
//
// Nodes are shared between trees and copied on write: a holder that changes a node another holder
// also references first takes a private copy (POICategoryRef::Detach), and only along the path of the
// change, the children staying shared until a change reaches them. SetKey and ClearOverrides change
// nodes in place even when they are shared.
//
// Ids: 0 is the module's shared root and the "not found" answer of every lookup (lookups start from a
// reference to it and leave it there when nothing matches); 2 is the root of every tree and also the
// shared any category; every other 16-bit value is a real category.
//
// Threads: a tree is changed only under its owner's lock (the manager's reader/writer lock held
// exclusively, a set's lock); readers of another holder's tree hold that owner's lock shared. The
// reference counts are atomic because a screen or a search keeps its reference after the manager's
// lock is released while the manager's tree moves on, so two threads may take and drop references to
// one node at once. Nothing here fails loudly: a missing id gives id 0; a child that cannot be
// allocated is not inserted.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "poi/POICategoryRecord.h"

namespace POITypeBits {
constexpr int32_t kDrawn = 0x1;         // the map's POI layer draws the category
constexpr int32_t kSearchable = 0x4;    // offered and searched by the POI search screens
constexpr int32_t kAlert = 0x40;        // the safety-camera bit (the alert manager's reading)
constexpr int32_t kSafetyCamera = 0x40;  // safety cameras, alerted along the route
constexpr int32_t kMayAlert = 0x10;     // places that may be alerted on approach
constexpr int32_t kApproachAlert = 0x20; // places the driver is told of on approach
constexpr int32_t kLowerRank = 0x80;    // map rank lowered by one
constexpr int32_t kOverrideActive = 0x1000; // in the override mask only
constexpr int32_t kDefaultMask = 31;    // categories the program makes
} // namespace POITypeBits

constexpr uint16_t kPOIModuleRootId = 0; // also "not found"
constexpr uint16_t kPOITreeRootId = 2;   // also the shared any category

struct POIMapLevel {
    uint8_t level; // zoom bands 0 up to this one draw the category; 0 takes the parent's pair
    uint8_t rank;
};

// One category the map's POI layer draws at a zoom band.
struct POIMapLevelEntry {
    uint16_t id;
    uint8_t rank;
};

// The default {level, rank} of a category made for a type id.
POIMapLevel POIType_GetMapLevel(uint16_t typeId);

class POICategory;

// How every tree, list and search holds a node: one reference on it and the any-entry flag, which
// lists one extra entry before the children (the same node may be listed with and without it).
class POICategoryRef {
public:
    POICategoryRef() = default;
    POICategoryRef(const POICategoryRef& other);
    POICategoryRef& operator=(const POICategoryRef& other);
    ~POICategoryRef() { Release(); }

    POICategory* Node() const { return m_node; }
    POICategory* operator->() const { return m_node; }
    bool IsNull() const { return m_node == nullptr; }
    // 0 without a node.
    uint16_t Id() const;
    uint8_t AnyFlag() const { return m_anyFlag; }
    void Release();
    // Points at the node (taking a reference) with the flag.
    void Set(POICategory* node, uint8_t anyFlag);

    // A new empty node: id 2, parent 0, empty texts, count 0, mask 31, level 0, rank 255.
    static void InitRoot(POICategoryRef& ref);
    // The module's shared root (id 0), flag 0; a null reference while the module is down.
    static void SetToModuleRoot(POICategoryRef& ref);
    // Copy on write: when another reference shares the node, the reference moves to a copy of it whose
    // children are still shared. False when the copy could not be allocated (nothing changed then).
    static bool Detach(POICategoryRef& ref);
    // Children, plus one for the any entry.
    static uint32_t GetEntryCount(const POICategoryRef& ref);
    // Entry i of the listing; past the end, the shared root (id 0).
    static void GetEntry(const POICategoryRef& ref, POICategoryRef& out, uint32_t index);

private:
    friend class POICategory;
    POICategory* m_node = nullptr;
    uint8_t m_anyFlag = 0;
};

class POICategory {
public:
    // A node with no references yet; POICategoryRef::Set takes the first.
    POICategory(uint16_t id, uint16_t parentId, const CWideString& name, const CWideString& key,
                POIMapLevel levelRank, int32_t count);
    virtual ~POICategory() = default;
    POICategory(const POICategory&) = delete;
    POICategory& operator=(const POICategory&) = delete;

    int32_t AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Deletes the node at the last reference.
    void ReleaseRef();
    int32_t RefCount() const { return m_refs.load(std::memory_order_acquire); }

    uint16_t GetId() const { return m_id; }
    uint16_t GetParentId() const { return m_parentId; }
    const CWideString& GetName() const { return m_name; }
    const CWideString& GetKey() const { return m_key; }
    const CWideString& GetIconKey() const { return m_iconKey; }
    int32_t GetOwnCount() const { return m_count; }
    int32_t GetBaseMask() const { return m_baseMask; }
    int32_t GetOverrideMask() const { return m_overrideMask; }
    int32_t GetEffectiveMask() const;
    uint8_t GetMapLevel() const { return m_level; }
    uint8_t GetMapRank() const { return m_rank; }
    uint32_t ChildCount() const { return m_children.Count(); }
    const POICategoryRef* ChildAt(uint32_t i) const { return m_children.GetAt(i); }
    // The name through the current language's table.
    CWideString TranslatedName() const;

    // ---- construction ----
    static void Create(POICategoryRef& out, uint16_t id, uint16_t parentId, const CWideString& name,
                       const CWideString& key, POIMapLevel levelRank, int32_t count);
    static void CreateForType(POICategoryRef& out, uint16_t typeId, uint16_t parentId, const CWideString& name,
                              const CWideString& key);
    // Name and key are read within their 30-byte fields, also when no NUL ends them.
    static void CreateFromRecord(POICategoryRef& out, const POICategoryRecord& record);

    // ---- lookups (they change nothing) ----
    static bool FindById(const POICategoryRef& ref, uint16_t id, POICategoryRef& out, bool oneLevel);
    static bool FindByName(const POICategoryRef& ref, const CWideString& name, POICategoryRef& out, bool oneLevel);
    // The reference inside the tree whose node has the id (the node itself first, then depth-first).
    static POICategoryRef* FindNodeById(POICategoryRef& ref, uint16_t id);
    // The first direct child with the other's id, and its index (-1 when absent).
    static POICategoryRef* FindChild(POICategoryRef& ref, const POICategoryRef& other, int32_t* index);
    static bool MatchesType(const POICategoryRef& ref, int32_t bits, bool recursive);
    static int32_t GetCount(const POICategoryRef& ref, bool withSubCategories);
    static uint16_t GetMaxId(const POICategoryRef& ref);
    static bool Equals(const POICategoryRef& a, const POICategoryRef& b);
    static void CollectIds(const POICategoryRef& ref, CDynArray<uint16_t>& out);
    static void CollectMatchingIds(const POICategoryRef& ref, CDynArray<uint16_t>& out, int32_t bits);
    static void CollectMapLevels(const POICategoryRef& ref, CDynArray<POIMapLevelEntry>& out, uint8_t minimumLevel,
                                 POIMapLevel inherited);

    // ---- changes ----
    static void SetName(POICategoryRef& ref, const CWideString& name);
    static void SetKey(POICategoryRef& ref, const CWideString& key);
    static void SetAnyFlag(POICategoryRef& ref, uint8_t value);
    // True when the node or one below it changed its effective mask.
    static bool SetTypeBits(POICategoryRef& ref, int32_t bits, bool on, bool permanent);
    static void ClearOverrides(POICategoryRef& ref);
    static void ClearCounts(POICategoryRef& ref);
    static void Clear(POICategoryRef& ref);
    static bool InsertChildSorted(POICategoryRef& ref, const POICategoryRef& child);
    static void RemoveChildAt(POICategoryRef& ref, uint32_t index);
    static bool RemoveById(POICategoryRef& ref, uint16_t id);
    static void PruneEmpty(POICategoryRef& ref);
    static void PruneByType(POICategoryRef& ref, int32_t bits);
    static void SortByName(POICategoryRef& ref);
    static bool Merge(POICategoryRef& tree, const POICategoryRef& entry);
    static bool Unmerge(POICategoryRef& tree, const POICategoryRef& entry);
    static void UpdateIconKeys(POICategoryRef& ref, const CWideString& parentIconKey, bool force);
    // Adds to the node's own count (detaching it).
    static void AddCount(POICategoryRef& ref, int32_t delta);

    // ---- records ----
    // Name and key cut to 29 bytes, never inside a character.
    static void ToRecord(const POICategoryRef& ref, POICategoryRecord& out, bool baseMask);
    // The node and then its subtree in preorder, each with its effective mask.
    static void WriteRecords(const POICategoryRef& ref, CDynArray<POICategoryRecord>& out);

    // ---- icons and texts ----
    static bool HasOwnIcons(const CWideString& key);
    static CWideString GetListIconName(const CWideString& iconKey);
    // kind 0 "cat_poi_<key>_2d", 1 "poi_<key>_2d", 2 "poi_<key>_3d", other just the key; "_vga" when
    // large, then ".png", all after the directory.
    static void GetIconFileName(const CWideString& directory, const CWideString& key, int32_t kind, bool large,
                                CWideString& out);
    static void MakeAnyEntry(const POICategoryRef& ref, POICategoryRef& out);

private:
    friend class POICategoryRef;
    class Children final : public OwnedPtrArray<POICategoryRef> {
    public:
        Children() : OwnedPtrArray<POICategoryRef>(kChildrenGrowBy) {}
        POICategoryRef** Data() { return reinterpret_cast<POICategoryRef**>(Items().Data()); }
    };
    static constexpr uint32_t kChildrenGrowBy = 8;

    // A copy with the same fields and holders of the same children; no references yet.
    POICategory* Copy() const;
    static bool SetTypeBitsAt(POICategoryRef& ref, int32_t bits, bool on, bool permanent);
    static bool Contains(const POICategory* tree, const POICategory* node);

    std::atomic<int32_t> m_refs{0};
    CWideString m_name;
    CWideString m_key;
    CWideString m_iconKey;
    uint16_t m_id;
    uint16_t m_parentId;
    int32_t m_count;
    int32_t m_baseMask = POITypeBits::kDefaultMask;
    int32_t m_overrideMask = 0;
    uint8_t m_level;
    uint8_t m_rank;
    Children m_children;
};
