// The program's one store of avoided and favoured road links, gathered in named groups. It lives in
// memory only and starts empty each time the Trip module starts; the module makes it, hands it out
// through Trip_GetAvoidFavorStore and destroys it at its stop.
//
// A group (a detour, a traffic event, the user's taps) holds roads, a road the links added by one
// AddLink call (a link and the links connected to it). Entries, one per link per road, stay sorted by
// grid id, link, group id and road id (all unsigned), so the flags of a link are a binary search away.
// Only the first road of the lowest group id holding a link counts for it, and only while that group
// exists and is enabled.
//
// Locks: every operation takes the store's own re-entrant lock for its whole run, so each is atomic for
// callers on any thread (route search, guidance, traffic, the map). A route calculation takes one
// Snapshot at its start and asks the snapshot, which takes no lock, for every link it costs.
//
// Failure: an operation on a group id that names no group does nothing and answers its not-found value
// (AddLink -1, storing nothing). Memory comes from the program heap, which retries and finally ends the
// program; an append that still fails leaves the store as it was.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CSyncLock.h"
#include "trip/route/RouteSegment.h"

// Flag bits of an entry as the system's callers use them.
constexpr uint32_t kAvoidFlag = 1;
constexpr uint32_t kFavourFlag = 2;
constexpr uint32_t kDetourFlag = 16;
// The bits the link costing asks for.
constexpr uint32_t kAvoidFavorCostingMask = 0x1F;

struct AvoidEntry {
    int32_t groupId;
    int32_t roadId;
    uint32_t gridId;
    uint16_t link;
    uint32_t flags;
};

struct AvoidRoad {
    int32_t groupId; // the group whose list holds the road
    int32_t roadId;
    uint32_t flags; // mask AND flags of the call that made it
};

struct AvoidGroup {
    static constexpr uint32_t kNameBytes = 64;
    uint8_t enabled;
    char name[kNameBytes]; // cut to 63 bytes, NUL-terminated
    int32_t groupId;
};

struct AvoidGridLink {
    uint16_t link;
    uint32_t flags;
};

// The links connected to a link (within its grid and across its borders, as far as the level bound
// allows): the count written into out, at most capacity. The Link module installs its query.
using AvoidConnectedLinksFn = uint32_t (*)(uint32_t gridId, uint16_t link, LinkRef* out, uint32_t capacity,
                                           uint32_t levelBound);

// What a route calculation reads: the entries and groups as they were when it started.
class AvoidFavorSnapshot {
public:
    // As AvoidFavorStore::GetLinkFlags, without a lock.
    uint32_t GetLinkFlags(uint32_t gridId, uint16_t link, uint32_t mask, int32_t* groupId = nullptr) const;
    uint32_t EntryCount() const { return m_entries.Count(); }

private:
    friend class AvoidFavorStore;
    CDynArray<AvoidEntry> m_entries;
    CDynArray<AvoidGroup> m_groups;
};

class AvoidFavorStore {
public:
    static constexpr uint32_t kGroupGrowBy = 5;
    static constexpr uint32_t kRoadGrowBy = 5;
    static constexpr uint32_t kEntryGrowBy = 100;
    static constexpr uint32_t kMaxConnectedLinks = 64;
    // Level argument of the connected-link query when the road is favoured.
    static constexpr uint32_t kFavourLevelBound = 0x80000000;

    AvoidFavorStore();
    AvoidFavorStore(const AvoidFavorStore&) = delete;
    AvoidFavorStore& operator=(const AvoidFavorStore&) = delete;

    // The new group's id: 0 for the first group, one more for each later one, never reused.
    int32_t NewGroup(const char* name);
    void RemoveGroup(int32_t groupId);
    void EnableGroup(int32_t groupId);
    int32_t FindGroupIndex(int32_t groupId);
    int32_t FindRoadIndex(int32_t groupIndex, int32_t roadId, uint32_t flags);
    // The road's position in its group's list; 0 when an existing entry was only updated; -1 when the
    // group does not exist (nothing stored).
    int32_t AddLink(int32_t groupId, int32_t roadId, uint32_t gridId, uint16_t link, uint32_t mask, uint32_t flags,
                    bool withConnected);
    void RemoveRoad(int32_t groupId, int32_t roadId, uint32_t flags);
    // 1 when a road was removed, else 0.
    int32_t RemoveLink(int32_t groupId, uint32_t gridId, uint16_t link);
    uint32_t GetLinkFlags(uint32_t gridId, uint16_t link, uint32_t mask, int32_t* groupId = nullptr);
    // Records written; the number of counted links of the grid into total.
    uint32_t ListGridLinks(uint32_t gridId, uint32_t mask, AvoidGridLink* out, uint32_t capacity, uint32_t* total);
    // 1 found (position of the link's first entry), 0 not, -1 without an out pointer. Takes no lock:
    // callers hold it.
    int32_t FindLink(uint32_t gridId, uint16_t link, int32_t* position) const;

    // The entries and groups now, for one route calculation. False when memory ran out.
    bool Snapshot(AvoidFavorSnapshot* out);

    // The entry list by position, under the lock (a walk holds Lock() around its reads).
    uint32_t EntryCount();
    bool EntryAt(uint32_t i, AvoidEntry* out);
    uint32_t GroupCount();
    bool GroupAt(uint32_t i, AvoidGroup* out);

    void SetConnectedLinks(AvoidConnectedLinksFn fn) { m_connected = fn; }
    CSyncLock& Lock() { return m_lock; }

private:
    int32_t AddLinkLocked(int32_t groupId, int32_t roadId, uint32_t gridId, uint16_t link, uint32_t mask,
                          uint32_t flags, bool withConnected);
    uint32_t RoadPosition(uint32_t road) const;

    CSyncLock m_lock;
    int32_t m_roadCounter = 0;
    int32_t m_nextGroupId = 0;
    CDynArray<AvoidGroup> m_groups{kGroupGrowBy};
    CDynArray<AvoidRoad> m_roads{kRoadGrowBy};
    CDynArray<AvoidEntry> m_entries{kEntryGrowBy};
    AvoidConnectedLinksFn m_connected = nullptr;
};

// The module's store; each answers 0 and does nothing without one.
int32_t AvoidFavor_EnableGroup(int32_t groupId);
int32_t AvoidFavor_AddLink(int32_t groupId, uint32_t gridId, uint16_t link, uint32_t mask, uint32_t flags,
                           bool withConnected);
int32_t AvoidFavor_RemoveLink(int32_t groupId, uint32_t gridId, uint16_t link);
uint32_t AvoidFavor_GetLinkFlags(uint32_t gridId, uint16_t link, uint32_t mask);
