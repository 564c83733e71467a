// The user's friends by id, and the list kind snapshots of them are handed out in. The table holds
// one reference on each friend; a list holds its own, so a friend taken out of the table lives on while
// a list or a caller still has it.
//
// Threads: the table lock (re-entrant) is the only guard of the map; callers take it around sequences
// that must see one state. Lock order: the engine's lock, then the table's, then a friend's own.
#pragma once

#include <cstdint>

#include "dqorutil/CSyncLock.h"
#include "dqorutil/PtrHashTable.h"
#include "dqorutil/RefPtr.h"
#include "qorapp/qorlivemain/amicor/AmicorFriend.h"

constexpr uint32_t kAmicorListGrowBy = 8;

// Owns one reference per element.
class AmicorFriendList final : public RefCountedPtrArray<AmicorFriend> {
public:
    AmicorFriendList() : RefCountedPtrArray<AmicorFriend>(kAmicorListGrowBy) {}
};

class AmicorFriendTable final : public PtrHashTable, public CSyncLock {
public:
    explicit AmicorFriendTable(uint32_t bucketCount);
    ~AmicorFriendTable() override;

    // Without a reference: a caller that keeps the friend holds the table lock around this and AddRef.
    AmicorFriend* Find(int32_t id);
    // With a reference the caller gives back.
    AmicorFriend* FindAddRef(int32_t id);
    // Takes over the caller's reference; no duplicate check (the newer is found first).
    void Insert(AmicorFriend* entry);
    void Remove(int32_t id);
    void Clear();
    // Empties the list and appends every friend with a reference; the list's count.
    uint32_t ToList(AmicorFriendList& list);

protected:
    void ReleaseElement(Element* element) override;

private:
    static uint32_t Key(int32_t id) { return id < 1 ? 0 : uint32_t(id); }
};
