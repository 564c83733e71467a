// The array instances the route engine and the directions keep their records in, on the program's
// growable arrays (CDynArray, CPtrArray): the route-segment list, the turn-transition list, link-ref
// lists, 4-byte value lists, the level-status array, the array of owned link lists and the array of
// search levels. Growth follows CDynArray: from max(capacity, growth step) by (n * 3 + 1) / 2.
//
// Appending to a list may name elements inside the list itself (CDynArray copies through a fresh
// block then), so a list can append a part of itself. A list over borrowed storage never grows: an
// append that does not fit answers CDynArray::kFailed and a larger SetCount answers 0, leaving the
// elements as they were. Copying a list that owns its storage copies the elements into storage of
// exactly their count; a list over borrowed storage is copied by sharing that storage.
//
// No locks: every list belongs to one owner on one thread.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/OwnedPtrArray.h"
#include "trip/route/RouteSegment.h"

#include "trip/route/SearchLevel.h"

constexpr uint32_t kLegSegmentGrowBy = 100;
constexpr uint32_t kTurnTransitionGrowBy = 8;
constexpr uint32_t kLinkRefGrowBy = 10;

using RouteSegmentList = CDynArray<RouteSegment>;

// Element i changes place with element count - 1 - i; the middle one of an odd count stays.
void ReverseSegments(RouteSegmentList& list);

// A list of links, with the default entry {-1, 8191, 1, 0, 0}.
class LinkRefList : public CDynArray<LinkRef> {
public:
    explicit LinkRefList(uint32_t growBy = kLinkRefGrowBy);
    static LinkRef DefaultRef();
};

// A timed turn restriction's move, or a connected-link record of the Link module: 32 bytes.
struct TurnTransition {
    LinkRef from;
    LinkRef to;
};
static_assert(sizeof(TurnTransition) == 32, "the Link module fills the same 32-byte records");

// Empty, growth step 8, owning its storage, filled bytewise.
class TurnTransitionList : public CDynArray<TurnTransition> {
public:
    TurnTransitionList() : CDynArray<TurnTransition>(kTurnTransitionGrowBy) {}
};

// Fills count elements from first with the list's default value: byte by byte when the list is
// filled bytewise, value by value otherwise. Elements outside the list are left alone.
void FillValues(CDynArray<int32_t>& list, uint32_t first, uint32_t count);

// One 32-bit value per slot; an owning array keeps each value in a heap cell of its own.
class StatusArray final : public TypedPtrArray<int32_t> {
public:
    explicit StatusArray(uint32_t growBy = CPtrArray::kDefaultGrowBy) : TypedPtrArray<int32_t>(growBy) {}
    ~StatusArray() override { ClearFrom(0); }

    // An owning array stores a copy of *value in a new cell, releasing the cell that was at index; a
    // borrowing one stores the pointer itself. 0 when nothing was stored.
    int SetValueAt(uint32_t index, const int32_t* value);
    // The value at index, or fallback for an empty slot or an index out of range.
    int32_t ValueAt(uint32_t index, int32_t fallback) const;

protected:
    void ReleaseElement(void* element, void**) override;
};

// Owned link lists: a search level's closed links.
using LinkListArray = OwnedPtrArray<LinkRefList>;

// Owned search levels of a leg, deleted through their destructor.
using SearchLevelArray = OwnedPtrArray<SearchLevel>;
