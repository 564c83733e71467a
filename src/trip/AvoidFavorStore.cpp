/*
 * Keeps three arrays in step (groups, roads and the link entries that carry the flags) and answers
 * flag queries from them. Adding a link finds its sorted place, records the road, stores the entry
 * and then does the same for the connected links; removing a link starts from its entry and goes
 * through its road. The store and its snapshot share one lookup helper, so the same data gives the
 * same answer in both. The binary search and the early loop exits rely on sorted entries, so
 * inserts and erases must keep that order. Public methods call one another with the lock held,
 * which works because it is re-entrant.
 */
#include "trip/AvoidFavorStore.h"

#include <cstring>

#include "dqorutil/CritSectionLock.h"
#include "trip/TripModule.h"

namespace {

// 1 | 2 = 3, so an entry carrying just kDetourFlag (16) gives 0 under this mask and RemoveLink
// passes over it.
constexpr uint32_t kRemovableFlags = kAvoidFlag | kFavourFlag;

// The sort order of entries: grid id, link, group id, road id, each unsigned.
int CompareKey(const AvoidEntry& e, uint32_t gridId, uint16_t link, int32_t groupId, int32_t roadId) {
    if (e.gridId != gridId) return e.gridId < gridId ? -1 : 1;
    if (e.link != link) return e.link < link ? -1 : 1;
    if (uint32_t(e.groupId) != uint32_t(groupId)) return uint32_t(e.groupId) < uint32_t(groupId) ? -1 : 1;
    if (uint32_t(e.roadId) != uint32_t(roadId)) return uint32_t(e.roadId) < uint32_t(roadId) ? -1 : 1;
    return 0;
}

bool SameLink(const AvoidEntry& e, uint32_t gridId, uint16_t link) {
    return e.gridId == gridId && e.link == link;
}

// Moves the tail down by one as raw bytes, so T must be trivially copyable. With 5 elements and i
// = 1, the 3 elements from index 2 on move to index 1. An index past the end changes nothing.
template <class T> void EraseAt(CDynArray<T>& a, uint32_t i) {
    const uint32_t n = a.Count();
    if (i >= n) return;
    std::memmove(static_cast<void*>(a.Data() + i), a.Data() + i + 1, (n - i - 1) * sizeof(T));
    a.SetCount(n - 1);
}

// Keeps the elements for which drop is false, in order.
template <class T, class Drop> void EraseIf(CDynArray<T>& a, Drop drop) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < a.Count(); ++i)
        if (!drop(a.Data()[i])) a.Data()[kept++] = a.Data()[i];
    a.SetCount(kept);
}

// First entry of the link (lower bound over grid id and link), or -1.
int32_t FirstEntryOf(const CDynArray<AvoidEntry>& entries, uint32_t gridId, uint16_t link) {
    uint32_t lo = 0, hi = entries.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const AvoidEntry& e = entries.Data()[mid];
        if (e.gridId < gridId || (e.gridId == gridId && e.link < link))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < entries.Count() && SameLink(entries.Data()[lo], gridId, link) ? int32_t(lo) : -1;
}

// Linear, since groups are looked up by id and not by position: positions shift when an earlier
// group is removed.
const AvoidGroup* GroupOf(const CDynArray<AvoidGroup>& groups, int32_t groupId) {
    for (uint32_t i = 0; i < groups.Count(); ++i)
        if (groups.Data()[i].groupId == groupId) return groups.Data() + i;
    return nullptr;
}

// Only the first road of the lowest group id holding the link counts, while that group is enabled.
uint32_t LinkFlagsIn(const CDynArray<AvoidEntry>& entries, const CDynArray<AvoidGroup>& groups, uint32_t gridId,
                     uint16_t link, uint32_t mask, int32_t* groupId) {
    if (groupId) *groupId = -1;
    const int32_t first = FirstEntryOf(entries, gridId, link);
    if (first < 0) return 0;
    const AvoidEntry& head = entries.Data()[first];
    // Written before the enabled check, so a caller can learn which group holds the link even when
    // that group is disabled and the flags come back as 0. Higher groups are not consulted then:
    // with group 0 disabled and group 2 enabled on the same link, the answer is 0.
    if (groupId) *groupId = head.groupId;
    const AvoidGroup* group = GroupOf(groups, head.groupId);
    if (!group || !group->enabled) return 0;
    uint32_t flags = 0;
    for (uint32_t i = uint32_t(first); i < entries.Count(); ++i) {
        const AvoidEntry& e = entries.Data()[i];
        if (!SameLink(e, gridId, link) || e.roadId != head.roadId) break;
        flags |= e.flags & mask;
    }
    return flags;
}

} // namespace

uint32_t AvoidFavorSnapshot::GetLinkFlags(uint32_t gridId, uint16_t link, uint32_t mask, int32_t* groupId) const {
    return LinkFlagsIn(m_entries, m_groups, gridId, link, mask, groupId);
}

AvoidFavorStore::AvoidFavorStore() : m_lock(CSyncLock::kCriticalSection) {}

int32_t AvoidFavorStore::NewGroup(const char* name) {
    // Value-initialised, so a null name leaves an empty string.
    AvoidGroup group{};
    group.enabled = 1;
    if (name) {
        std::strncpy(group.name, name, AvoidGroup::kNameBytes - 1);
        group.name[AvoidGroup::kNameBytes - 1] = 0;
    }
    CLockGuard guard(m_lock);
    // Ids are never reused: a removed group's entries left with an old id must not count for a new one.
    group.groupId = m_nextGroupId;
    if (m_groups.Append(group) == CDynArray<AvoidEntry>::kFailed) return -1;
    // Advanced after the append has succeeded, so a failed append uses up no id.
    ++m_nextGroupId;
    return group.groupId;
}

// Entries and roads go first, then the group itself. The index found at the start still holds at
// the end because the lock is kept throughout and neither EraseIf call touches m_groups.
void AvoidFavorStore::RemoveGroup(int32_t groupId) {
    CLockGuard guard(m_lock);
    const int32_t index = FindGroupIndex(groupId);
    if (index < 0) return;
    EraseIf(m_entries, [groupId](const AvoidEntry& e) { return e.groupId == groupId; });
    EraseIf(m_roads, [groupId](const AvoidRoad& r) { return r.groupId == groupId; });
    EraseAt(m_groups, uint32_t(index));
}

void AvoidFavorStore::EnableGroup(int32_t groupId) {
    CLockGuard guard(m_lock);
    const int32_t index = FindGroupIndex(groupId);
    if (index >= 0) m_groups.Data()[index].enabled = 1;
}

int32_t AvoidFavorStore::FindGroupIndex(int32_t groupId) {
    CLockGuard guard(m_lock);
    for (uint32_t i = 0; i < m_groups.Count(); ++i)
        if (m_groups.Data()[i].groupId == groupId) return int32_t(i);
    return -1;
}

// Takes the group's index, not its id, and needs the road's stored flags to match exactly. The
// result is a position within the group, not an index into m_roads: with roads of groups 0, 1, 0,
// the third one answers 1.
int32_t AvoidFavorStore::FindRoadIndex(int32_t groupIndex, int32_t roadId, uint32_t flags) {
    CLockGuard guard(m_lock);
    if (groupIndex < 0 || uint32_t(groupIndex) >= m_groups.Count()) return -1;
    const int32_t groupId = m_groups.Data()[groupIndex].groupId;
    // The last match from the back; its position counts the group's roads only.
    for (uint32_t i = m_roads.Count(); i-- > 0;) {
        const AvoidRoad& r = m_roads.Data()[i];
        if (r.groupId == groupId && r.roadId == roadId && r.flags == flags) return int32_t(RoadPosition(i));
    }
    return -1;
}

uint32_t AvoidFavorStore::RoadPosition(uint32_t road) const {
    uint32_t position = 0;
    const int32_t groupId = m_roads.Data()[road].groupId;
    for (uint32_t i = 0; i < road; ++i)
        if (m_roads.Data()[i].groupId == groupId) ++position;
    return position;
}

int32_t AvoidFavorStore::AddLink(int32_t groupId, int32_t roadId, uint32_t gridId, uint16_t link, uint32_t mask,
                                 uint32_t flags, bool withConnected) {
    CLockGuard guard(m_lock);
    return AddLinkLocked(groupId, roadId, gridId, link, mask, flags, withConnected);
}

// Needs the lock held. Road id 0 means any road of the group: an entry the group already has for
// the link gets the new flags, and otherwise a new road is made.
int32_t AvoidFavorStore::AddLinkLocked(int32_t groupId, int32_t roadId, uint32_t gridId, uint16_t link,
                                       uint32_t mask, uint32_t flags, bool withConnected) {
    const int32_t groupIndex = FindGroupIndex(groupId);
    // An entry of a group that does not exist would count for nothing, or for a later group given the
    // same id; it is not stored.
    if (groupIndex < 0) return -1;

    // From the back: the entry goes right after the last smaller one.
    uint32_t at = 0;
    // at stays 0 when no entry is smaller, which puts the new one at the front. An update ends the
    // call here, before the roads or the connected links are touched.
    for (uint32_t i = m_entries.Count(); i-- > 0;) {
        AvoidEntry& e = m_entries.Data()[i];
        if (SameLink(e, gridId, link) && e.groupId == groupId && (roadId == 0 || e.roadId == roadId)) {
            e.flags = flags;
            return 0;
        }
        if (CompareKey(e, gridId, link, groupId, roadId) < 0) {
            at = i + 1;
            break;
        }
    }

    if (roadId == 0 || FindRoadIndex(groupIndex, roadId, flags) < 0) {
        // The first generated id is 1, which keeps 0 free for its special meaning.
        if (roadId == 0) roadId = ++m_roadCounter;
        if (m_roads.Append(AvoidRoad{groupId, roadId, mask & flags}) == CDynArray<AvoidEntry>::kFailed) return -1;
    }
    const int32_t roadIndex = FindRoadIndex(groupIndex, roadId, flags);
    // A new road sorts after every entry of the link in this group (its id is the largest yet), so the
    // place found above still holds.
    const AvoidEntry entry{groupId, roadId, gridId, link, flags};
    if (m_entries.Insert(&entry, at, 1) == CDynArray<AvoidEntry>::kFailed) return roadIndex;

    if (withConnected && m_connected) {
        LinkRef connected[kMaxConnectedLinks];
        const uint32_t bound = (mask & flags & kFavourFlag) ? kFavourLevelBound : 0;
        uint32_t n = m_connected(gridId, link, connected, kMaxConnectedLinks, bound);
        // Keeps the loop below inside the fixed array whatever count the query reports.
        if (n > kMaxConnectedLinks) n = kMaxConnectedLinks;
        // The connected links join under the same, now non-zero, road id. Passing false stops the
        // spread after one step, so their own neighbours are not added.
        for (uint32_t i = 0; i < n; ++i)
            AddLinkLocked(groupId, roadId, uint32_t(connected[i].gridId), connected[i].link, mask, flags, false);
    }
    return roadIndex;
}

// Entries of the same road with other flags stay. One road record is erased, the last match, which
// is the one FindRoadIndex finds too.
void AvoidFavorStore::RemoveRoad(int32_t groupId, int32_t roadId, uint32_t flags) {
    CLockGuard guard(m_lock);
    const int32_t groupIndex = FindGroupIndex(groupId);
    if (groupIndex < 0) return;
    if (FindRoadIndex(groupIndex, roadId, flags) < 0) return;
    EraseIf(m_entries, [&](const AvoidEntry& e) {
        return e.groupId == groupId && e.roadId == roadId && e.flags == flags;
    });
    for (uint32_t i = m_roads.Count(); i-- > 0;) {
        const AvoidRoad& r = m_roads.Data()[i];
        if (r.groupId == groupId && r.roadId == roadId && r.flags == flags) {
            EraseAt(m_roads, i);
            break;
        }
    }
}

// Walks the link's entries across groups, skipping those of other groups, and stops at the first
// one with a removable flag. The removal works on the road, so links added along with this one can
// go too.
int32_t AvoidFavorStore::RemoveLink(int32_t groupId, uint32_t gridId, uint16_t link) {
    CLockGuard guard(m_lock);
    int32_t first = -1;
    if (FindLink(gridId, link, &first) != 1) return 0;
    for (uint32_t i = uint32_t(first); i < m_entries.Count(); ++i) {
        const AvoidEntry e = m_entries.Data()[i];
        if (!SameLink(e, gridId, link)) break;
        if (e.groupId != groupId) continue;
        // A link the group holds only as a detour is not the user's to remove.
        if (e.flags & kRemovableFlags) {
            RemoveRoad(groupId, e.roadId, e.flags & kRemovableFlags);
            return 1;
        }
    }
    return 0;
}

uint32_t AvoidFavorStore::GetLinkFlags(uint32_t gridId, uint16_t link, uint32_t mask, int32_t* groupId) {
    CLockGuard guard(m_lock);
    return LinkFlagsIn(m_entries, m_groups, gridId, link, mask, groupId);
}

// Every matching entry is counted, so a link held by two roads yields two records; the first-road
// rule of GetLinkFlags does not apply. Counting goes on when out is full or null: 5 matches with a
// capacity of 3 write 3 and set total to 5.
uint32_t AvoidFavorStore::ListGridLinks(uint32_t gridId, uint32_t mask, AvoidGridLink* out, uint32_t capacity,
                                        uint32_t* total) {
    CLockGuard guard(m_lock);
    uint32_t written = 0, counted = 0;
    for (uint32_t i = 0; i < m_entries.Count(); ++i) {
        const AvoidEntry& e = m_entries.Data()[i];
        if (e.gridId < gridId) continue;
        // The entries are sorted by grid id first, so nothing further on can match.
        if (e.gridId > gridId) break;
        const AvoidGroup* group = GroupOf(m_groups, e.groupId);
        if (!group || !group->enabled || (e.flags & mask) == 0) continue;
        ++counted;
        if (out && written < capacity) out[written++] = AvoidGridLink{e.link, e.flags & mask};
    }
    if (total) *total = counted;
    return written;
}

int32_t AvoidFavorStore::FindLink(uint32_t gridId, uint16_t link, int32_t* position) const {
    if (!position) return -1;
    *position = FirstEntryOf(m_entries, gridId, link);
    return *position >= 0 ? 1 : 0;
}

bool AvoidFavorStore::Snapshot(AvoidFavorSnapshot* out) {
    if (!out) return false;
    CLockGuard guard(m_lock);
    // Emptying both arrays first lets a snapshot be taken again into the same object. Entries and
    // groups are copied under one lock, so they belong together. After a false the copy may hold
    // entries without groups, and then it answers 0 for every link.
    out->m_entries.SetCount(0);
    out->m_groups.SetCount(0);
    if (m_entries.Count() && out->m_entries.Append(m_entries.Data(), m_entries.Count()) == CDynArray<AvoidEntry>::kFailed)
        return false;
    if (m_groups.Count() && out->m_groups.Append(m_groups.Data(), m_groups.Count()) == CDynArray<AvoidEntry>::kFailed)
        return false;
    return true;
}

uint32_t AvoidFavorStore::EntryCount() {
    CLockGuard guard(m_lock);
    return m_entries.Count();
}

// Hands out a copy, so the caller keeps no pointer into an array that a later insert may move. An
// index that has gone stale since EntryCount answers false.
bool AvoidFavorStore::EntryAt(uint32_t i, AvoidEntry* out) {
    CLockGuard guard(m_lock);
    if (!out || i >= m_entries.Count()) return false;
    *out = m_entries.Data()[i];
    return true;
}

uint32_t AvoidFavorStore::GroupCount() {
    CLockGuard guard(m_lock);
    return m_groups.Count();
}

bool AvoidFavorStore::GroupAt(uint32_t i, AvoidGroup* out) {
    CLockGuard guard(m_lock);
    if (!out || i >= m_groups.Count()) return false;
    *out = m_groups.Data()[i];
    return true;
}

int32_t AvoidFavor_EnableGroup(int32_t groupId) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    if (store) store->EnableGroup(groupId);
    return 0;
}

// Passes road id 0, so a second call for the same group and link updates the flags instead of
// adding a road.
int32_t AvoidFavor_AddLink(int32_t groupId, uint32_t gridId, uint16_t link, uint32_t mask, uint32_t flags,
                           bool withConnected) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    return store ? store->AddLink(groupId, 0, gridId, link, mask, flags, withConnected) : 0;
}

int32_t AvoidFavor_RemoveLink(int32_t groupId, uint32_t gridId, uint16_t link) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    return store ? store->RemoveLink(groupId, gridId, link) : 0;
}

uint32_t AvoidFavor_GetLinkFlags(uint32_t gridId, uint16_t link, uint32_t mask) {
    AvoidFavorStore* store = Trip_GetAvoidFavorStore();
    return store ? store->GetLinkFlags(gridId, link, mask, nullptr) : 0;
}
