/*
 * Keeps the friends in hash buckets by id and does the reference bookkeeping around them. Insert
 * stores the reference it is given, ToList and FindAddRef add one for their receiver, and removal
 * or clearing gives the table's own back through ReleaseElement. The methods that touch the
 * buckets after construction take the table's lock first, and they may nest because that lock is
 * re-entrant.
 */
#include "qorapp/qorlivemain/amicor/AmicorFriendTable.h"

#include "dqorutil/CLock.h"

AmicorFriendTable::AmicorFriendTable(uint32_t bucketCount)
    : PtrHashTable(bucketCount ? bucketCount : 1), CSyncLock(CSyncLock::kCriticalSection) {
    SetOwnsElements(true);
    InitHashTable();
}

AmicorFriendTable::~AmicorFriendTable() {
    // Emptied here and not left to the base class: once this destructor has ended, a virtual call
    // no longer reaches ReleaseElement below.
    Clear();
}

AmicorFriend* AmicorFriendTable::Find(int32_t id) {
    CLockGuard guard(*this);
    for (Node* node = BucketHead(BucketOf(Key(id))); node; node = node->next) {
        AmicorFriend* entry = static_cast<AmicorFriend*>(node->element);
        if (entry->Id() == id) return entry;
    }
    return nullptr;
}

AmicorFriend* AmicorFriendTable::FindAddRef(int32_t id) {
    CLockGuard guard(*this);
    // The guard spans both steps, so no other thread can remove and delete the friend between the
    // look-up and AddRef.
    AmicorFriend* entry = Find(id);
    if (entry) entry->AddRef();
    return entry;
}

void AmicorFriendTable::Insert(AmicorFriend* entry) {
    if (entry == nullptr) return;
    CLockGuard guard(*this);
    if (!IsAllocated()) {
        entry->Release();
        return;
    }
    PtrHashTable::Insert(entry);
}

void AmicorFriendTable::Remove(int32_t id) {
    CLockGuard guard(*this);
    AmicorFriend* entry = Find(id);
    if (entry) PtrHashTable::Remove(entry);
}

void AmicorFriendTable::Clear() {
    CLockGuard guard(*this);
    PtrHashTable::Clear();
}

uint32_t AmicorFriendTable::ToList(AmicorFriendList& list) {
    CLockGuard guard(*this);
    list.Clear();
    for (uint32_t bucket = 0; bucket < BucketCount(); ++bucket)
        for (Node* node = BucketHead(bucket); node; node = node->next) {
            AmicorFriend* entry = static_cast<AmicorFriend*>(node->element);
            entry->AddRef();
            // A failed append leaves the reference just taken without an owner, so it is given
            // back at once.
            if (list.Append(entry) == CPtrArray::kFailed) entry->Release();
        }
    return list.Count();
}

void AmicorFriendTable::ReleaseElement(Element* element) {
    static_cast<AmicorFriend*>(element)->Release();
}
