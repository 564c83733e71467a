/*
 * Maps message ids to functions that make empty result objects, and keeps the objects made in
 * slots addressed by integer handles. CreateParser looks up the maker, puts its object into a new
 * slot and answers the slot's index; GetQueue and IdOf lead from that handle back to the object or
 * id, and Delete detaches the slot before destroying both. The kind table and the slot array have
 * separate locks, and neither is held while a maker runs.
 */
#include "msg/ParsedMessageRegistry.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/DQorUtil.h"
#include "msg/AmicorMessages.h"
#include "msg/FriendMessages.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgQueueExports.h"
#include "msg/TrafficMessages.h"
#include "msg/SdkCore.h"

namespace {

// Nine rows are filled from the start, so 55 further ids fit before RegisterParsedKind answers
// false.
constexpr uint32_t kMaxKinds = 64;

struct KindRow {
    uint32_t id;
    ParsedKindMaker make;
};

template <class T> ParsedResult* Make() {
    return HeapNew<T>();
}

// The function-local static is constructed on the first call, so a family that registers during
// static initialisation still finds a usable lock.
CritSectionLock& KindLock() {
    static CritSectionLock lock;
    return lock;
}

// The kinds built here; families add theirs.
KindRow g_kinds[kMaxKinds] = {
    {MSG_ID_Nmea, &Make<NmeaResult>},
    {MSG_ID_TrackingNumbersRequest, &Make<TrackingNumbersRequestResult>},
    {MSG_ID_TrackingNumberResponse, &Make<TrackingNumberResponseResult>},
    {MSG_ID_FriendStatesResponse, &Make<RecordList>},
    {MSG_ID_FriendListResponse, &Make<FriendListResult>},
    {MSG_ID_TrafficRadius, &Make<TrafficRadiusResult>},
    {MSG_ID_TrafficReq, &Make<TrafficRequest>},
    {MSG_ID_Traffic, &Make<TrafficResult>},
    {MSG_ID_FriendTextMessage, &Make<FriendTextMessage>},
};

ParsedKindMaker FindKind(uint32_t id) {
    CLockGuard guard(KindLock());
    // A null maker marks a free row and is tested first, because an unused row has id 0 and must
    // not match a lookup of 0.
    for (const KindRow& row : g_kinds)
        if (row.make && row.id == id) return row.make;
    return nullptr;
}

} // namespace

bool RegisterParsedKind(uint32_t id, ParsedKindMaker make) {
    CLockGuard guard(KindLock());
    // The whole table is searched for the id before a free row is taken, so an id never gets two
    // rows. Registering MSG_ID_Nmea again overwrites row 0; the first new id goes to row 9.
    for (KindRow& row : g_kinds)
        if (row.make && row.id == id) {
            row.make = make;
            return true;
        }
    for (KindRow& row : g_kinds)
        if (row.make == nullptr) {
            row = {id, make};
            return true;
        }
    return false;
}

uint32_t RecordList::AddCopy(OwnedPtrArray<PlainRecord>& list, PlainRecord* record) {
    return record ? list.AppendCopy(record) : CPtrArray::kFailed;
}

uint32_t ValueList::AddCopy(OwnedPtrArray<int32_t>& list, int32_t* value) {
    return value ? list.AppendCopy(value) : CPtrArray::kFailed;
}

void FriendRow::Copy(FriendRow& destination, const FriendRow& source) {
    destination.friendId = source.friendId;
    destination.relationFlags = source.relationFlags;
    destination.presenceFlags = source.presenceFlags;
    destination.latitude = source.latitude;
    destination.longitude = source.longitude;
    destination.expiryDate = source.expiryDate;
    destination.expiryTime = source.expiryTime;
    CopyTextField(destination.accountName, source.accountName);
    CopyTextField(destination.alias, source.alias);
}

ParsedMessage::~ParsedMessage() {
    HeapDelete(object);
}

void DestroyParsedObject(ParsedMessage* slot) {
    if (slot == nullptr) return;
    HeapDelete(slot->object);
    // ParsedMessage's destructor deletes object as well; without this reset the object would be
    // destroyed twice.
    slot->object = nullptr;
    HeapDelete(slot);
}

ParsedMessageRegistry::~ParsedMessageRegistry() = default;

int32_t ParsedMessageRegistry::CreateParser(uint32_t id) {
    ParsedMessage* slot = HeapNew<ParsedMessage>();
    if (slot == nullptr) return -1;
    slot->id = id;
    // An unknown id, or a maker that answers null, still yields a valid handle: IdOf then answers
    // the id while GetQueue answers null.
    if (ParsedKindMaker make = FindKind(id)) slot->object = make();
    const uint32_t index = m_slots.AddAtFreeSlot(slot);
    if (index == SlotArray<ParsedMessage>::kFailed) {
        // A slot that found no place still belongs to this function, together with its object.
        DestroyParsedObject(slot);
        return -1;
    }
    return int32_t(index);
}

ParsedResult* ParsedMessageRegistry::GetQueue(int32_t handle) {
    if (handle < 0) return nullptr;
    // The lock covers the lookup only. The pointer answered stays good until Delete is called for
    // the same handle.
    CLockGuard guard(m_slots.Lock());
    ParsedMessage* slot = m_slots.GetAt(uint32_t(handle));
    return slot ? slot->object : nullptr;
}

uint32_t ParsedMessageRegistry::IdOf(int32_t handle) {
    if (handle < 0) return 0;
    CLockGuard guard(m_slots.Lock());
    ParsedMessage* slot = m_slots.GetAt(uint32_t(handle));
    return slot ? slot->id : 0;
}

void ParsedMessageRegistry::Delete(int32_t handle) {
    // Tested before the cast, which would turn CreateParser's -1 into index 4294967295.
    if (handle < 0) return;
    // Destroyed after the lock is left.
    DestroyParsedObject(m_slots.Detach(uint32_t(handle)));
}

uint32_t ParsedMessageRegistry::Count() {
    CLockGuard guard(m_slots.Lock());
    return m_slots.Count();
}

ParsedMessageRegistry* GetParsedMessageRegistry() {
    ParsedMessageRegistry* registry = SdkCore::GetRegistry();
    if (registry == nullptr) SdkFatalOutOfMemory();
    return registry;
}

void Msg_ParserDelete(int32_t handle) {
    MsgExportLogf(kExportSourceTracking, __LINE__, "Msg_ParserDelete ID - %d ", handle);
    if (ParsedMessageRegistry* registry = GetParsedMessageRegistry()) registry->Delete(handle);
}
