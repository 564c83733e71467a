/*
 * Applies the server's friend messages and answers the screens' questions about friends.
 * OnServerMessage queues a copy, the processing thread pops it, and Apply picks the handler, which
 * updates the friend table and the on-map list and then announces the change through m_services.
 * Requests go out the other way and mark the friend as updating until the matching response
 * arrives. Lists, notices and flags are behind m_lock, the table has its own lock, and m_lock is
 * taken first when both are needed. StartProcessing must run before queued messages are applied.
 */
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLock.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/TextCompare.h"
#include "dqorutil/WideLiteral.h"
#include "language/ArgumentSubstitution.h"
#include "msg/FriendMessages.h"
#include "msg/ParsedMessageRegistry.h"
#include "msg/SdkCore.h"
#include "platform/kernel/Clock.h"
#include "qorapp/qorlivemain/live/LiveFriendRequests.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "widgets/QorWidget.h"

namespace {

constexpr int kThreadPriorityClass = 2;
constexpr uint32_t kThreadStackBytes = 8192;
constexpr uint32_t kPositionRecordBytes = 12;
constexpr uint32_t kStateRecordBytes = 16;
constexpr uint32_t kOptionsRecordBytes = 8;
constexpr uint32_t kValueBytes = 4;
// One more than the longest own name, for the terminating zero.
constexpr uint32_t kOwnNameBytes = kAmicorOwnNameChars + 1;
constexpr const char* kSavedMessagesSection = "Amicor";
constexpr const char* kSavedMessageKey = "SavedMessage";
constexpr const char* kSavedResponsesKey = "SavedResponses";
// "SavedResponses19" and its zero.
constexpr uint32_t kSavedMessageKeyBytes = 24;
constexpr char16_t kResponseSeparator = u'\t';

// The whole records of a body: a trailing part shorter than a record is not read.
uint32_t RecordCount(uint32_t length, uint32_t recordBytes) {
    // The length test comes first because the subtraction is unsigned and would wrap for a message
    // shorter than its header. A body of 30 bytes with records of 12 gives 2 records, and the last
    // 6 bytes are ignored.
    return length > kMsgHeaderBytes ? (length - kMsgHeaderBytes) / recordBytes : 0;
}

// Checks no bounds: index must be below what RecordCount gave for the same message and record
// size.
const uint8_t* Record(const uint8_t* message, uint32_t index, uint32_t recordBytes) {
    return message + kMsgHeaderBytes + index * recordBytes;
}

bool Contains(const CDynArray<int32_t>& ids, int32_t id) {
    for (uint32_t i = 0; i < ids.Count(); ++i)
        if (ids[i] == id) return true;
    return false;
}

// The setting's name of a slot: the prefix and the slot in decimal.
void SlotKey(char (&out)[kSavedMessageKeyBytes], const char* prefix, uint32_t slot) {
    std::snprintf(out, sizeof out, "%s%u", prefix, unsigned(slot));
}

// The first occurrence of find replaced; the text unchanged without one.
CWideString ReplaceFirst(const CWideString& text, const char16_t* find, const CWideString& with) {
    const int32_t at = text.Find(find);
    if (at < 0) return text;
    int32_t findChars = 0;
    while (find[findChars] != 0)
        ++findChars;
    CWideString out = text.Mid(0, at);
    out.Append(with);
    out.Append(text.Mid(at + findChars));
    return out;
}

} // namespace

// The holder owns its copy of the message, so deleting a holder frees the bytes whether or not
// they were applied.
RawMessageCopy::~RawMessageCopy() {
    ProgramFree(bytes);
}

// ---- services ----

void AmicorServices::FriendDataChanged() {
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventFriendDataChanged, nullptr);
}

void AmicorServices::PostChange(int32_t code) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    AppEventPayload notification(kAppNotifyAmicorChanged, uint32_t(code), 0, 0);
    bus->Send(kEventToApplication, &notification);
}

void AmicorServices::OwnAccountName(char* out, uint32_t capacity) {
    if (out == nullptr || capacity == 0) return;
    // Ended before the messenger is asked, so callers can test the first byte for "no name" when
    // there is no messenger.
    out[0] = 0;
    if (MessengerPort* messenger = SdkCore::GetMessenger()) messenger->OwnLoginName(out, capacity);
}

int AmicorServices::SendFriendStatesRequest() {
    return ::SendFriendStatesRequest();
}
int AmicorServices::SendFriendOptionsChangeRequest(int32_t friendId, int32_t options) {
    return ::SendFriendOptionsChangeRequest(friendId, options);
}
int AmicorServices::SendFriendAliasChangeRequest(int32_t friendId, const char* alias) {
    return ::SendFriendAliasChangeRequest(friendId, alias);
}

void AmicorServices::OwnDisplayName(char* out, uint32_t capacity) {
    if (out == nullptr || capacity == 0) return;
    out[0] = 0;
    // The messenger makes its server links' display name from the client's screen name; it stands
    // only while a link is logged in.
    char login[kOwnNameBytes] = {};
    // The login name is fetched only to learn whether there is one; the text handed out comes from
    // the screen name.
    OwnAccountName(login, sizeof login);
    if (login[0] == 0) return;
    const CWideString screen = Config_GetStringObject("ClientInfo", "ScreenName");
    const char* narrow = screen.GetNarrowText();
    if (narrow == nullptr) return;
    // The smallest of the text's length, the room left beside the zero, and the longest own name.
    // A capacity of 1 therefore keeps 0 bytes and gives an empty string, and the zero written at
    // kept is always inside the buffer.
    const size_t kept = std::min<size_t>(std::strlen(narrow), std::min<size_t>(capacity - 1, kAmicorOwnNameChars));
    std::memcpy(out, narrow, kept);
    out[kept] = 0;
}

int AmicorServices::SendToServerConnections(const uint8_t* message, uint32_t length) {
    return ::SendToServerConnections(message, length);
}

CWideString AmicorServices::SavedMessageSetting(const char* key) {
    return Config_GetStringObject(kSavedMessagesSection, key);
}

void AmicorServices::StoreSavedMessageSetting(const char* key, const CWideString& text) {
    Config_SetUserStringObject(kSavedMessagesSection, key, text);
}

void AmicorServices::SavedMessagesLoaded() {
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventSavedMessagesLoaded, nullptr);
}

AmicorServices& DefaultAmicorServices() {
    static AmicorServices services;
    return services;
}

// ---- life ----

AmicorMessaging::AmicorMessaging(AmicorServices* services)
    : m_services(services ? services : &DefaultAmicorServices()) {
    // Without memory the table stays null, which is why the other methods test m_table before
    // using it. The services pointer is set earlier, in the initializer list, because loading the
    // saved messages already reads settings through it. Services given by the caller are not owned
    // and must outlive the engine, whose destructor saves through them.
    m_table = HeapNew<AmicorFriendTable>(kAmicorTableBuckets);
    LoadSavedMessages();
}

AmicorMessaging::~AmicorMessaging() {
    // Without the engine lock, so that a message being applied can finish.
    StopThread();
    {
        CLockGuard guard(m_lock);
        HeapDelete(m_table);
        m_table = nullptr;
        SaveSavedMessages();
    }
    // The queue's destructor deletes what was never applied.
}

void AmicorMessaging::StopThread() {
    // Cleared before the signal: a thread woken from the queue reads this flag next and would go
    // round again if it were still true. The wait that follows has no time limit, so the message
    // being applied is finished first.
    m_running.store(false);
    if (m_thread == nullptr) return;
    m_queue.Signal();
    CThread::StopAndRelease(m_thread, true, false, CThread::kNoTimeLimit);
    m_thread = nullptr;
}

bool AmicorMessaging::StartProcessing() {
    // An earlier thread is stopped first, so two threads never apply messages for one engine. The
    // running flag must be set before the new thread starts, or its loop could end at the first
    // test.
    StopThread();
    m_running.store(true);
    m_thread = StartThread("AmicorMsgProcessingThread", &AmicorMessaging::ProcessingLoop, this,
                           kThreadPriorityClass, kThreadStackBytes);
    return m_thread != nullptr;
}

// Copies the message, so the caller may reuse its buffer on return, and leaves the applying to the
// processing thread. Returns 0 for an empty message or when there is no memory for the holder,
// otherwise the queue's own result.
int32_t AmicorMessaging::OnServerMessage(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size == 0) return 0;
    RawMessageCopy* holder = HeapNew<RawMessageCopy>();
    if (holder == nullptr) return 0;
    holder->bytes = static_cast<uint8_t*>(AllocBlock(size, nullptr, true, false));
    // If the bytes could not be allocated the holder is queued all the same, and the processing
    // loop discards it because its bytes are null.
    if (holder->bytes) {
        std::memcpy(holder->bytes, data, size);
        holder->size = size;
    }
    return m_queue.AppendAndSignal(holder);
}

uint32_t AmicorMessaging::ProcessingLoop(void* argument) {
    AmicorMessaging* engine = static_cast<AmicorMessaging*>(argument);
    while (engine->m_running.load()) {
        RawMessageCopy* holder = engine->m_queue.Pop();
        // The queue can hand out nothing, as after the signal from StopThread; going round tests
        // the running flag again.
        if (holder == nullptr) continue;
        // Tested a second time because the engine may have been stopped while the thread was
        // inside Pop.
        if (!engine->m_running.load()) {
            // Left for the queue's destructor: stopping never applies a message.
            engine->m_queue.Push(holder);
            continue;
        }
        if (holder->bytes && holder->size) engine->Apply(holder->bytes, holder->size);
        HeapDelete(holder);
    }
    return 0;
}

void AmicorMessaging::Apply(const uint8_t* message, uint32_t length) {
    // The message id is the first four bytes, so anything shorter cannot be told apart. Ids
    // without a case below are ignored. No lock is held here; each handler takes the ones it
    // needs.
    if (message == nullptr || length < kValueBytes) return;
    switch (msgwire::GetU32(message)) {
    case MSG_ID_FriendListResponse:
        return OnFriendListResponse(message, length);
    case MSG_ID_FriendOptionsChangeResponse:
        return OnFriendOptionsResponse(message, length);
    case MSG_ID_FriendStatesResponse:
        return OnFriendStatesResponse(message, length);
    case MSG_ID_FriendPositionsResponse:
        return OnFriendPositionsResponse(message, length);
    case MSG_ID_FriendAliasChangeResponse:
        return OnFriendAliasResponse(message, length);
    case MSG_ID_AddNewFriend:
        return OnAddNewFriend(message, length);
    case MSG_ID_AmicorVisibilityResponse:
        return OnVisibilityResponse(message, length);
    case MSG_ID_DeleteFriendResponse:
        return OnDeleteFriendResponse(message, length);
    default:
        return;
    }
}

// ---- shared operations ----

bool AmicorMessaging::IsOwnAccountName(const CWideString& name) {
    char own[kOwnNameBytes] = {};
    m_services->OwnAccountName(own, sizeof own);
    // Without this test a friend with an empty name would count as the user's own account whenever
    // no login name is known.
    if (own[0] == 0) return false;
    const char* theirs = name.GetNarrowText();
    return theirs != nullptr && strcasecmp(theirs, own) == 0;
}

// Appends to whatever the list already holds, and the returned count includes those earlier
// entries. Working from a snapshot leaves the table unlocked while the friends are asked one by
// one.
uint32_t AmicorMessaging::ListOnlineFriends(AmicorFriendList& list) {
    AmicorFriendList snapshot;
    if (m_table) m_table->ToList(snapshot);
    for (uint32_t i = 0; i < snapshot.Count(); ++i) {
        AmicorFriend* entry = snapshot.GetAt(i);
        if (!entry->IsOnline()) continue;
        entry->AddRef();
        if (list.Append(entry) == CPtrArray::kFailed) entry->Release();
    }
    return list.Count();
}

void AmicorMessaging::ResetFriendStates() {
    // The snapshot's references keep the friends alive during the loop although the table is no
    // longer locked. The on-map list is emptied afterwards under m_lock, so the two locks are not
    // nested.
    AmicorFriendList snapshot;
    if (m_table) m_table->ToList(snapshot);
    for (uint32_t i = 0; i < snapshot.Count(); ++i)
        snapshot.GetAt(i)->ResetState();
    CLockGuard guard(m_lock);
    m_onMap.Clear();
}

AmicorFriend* AmicorMessaging::CreateFriend(const FriendRow& row) {
    return AmicorFriend::FromRow(row);
}

bool AmicorMessaging::AddFriendIfAbsent(const FriendRow& row, AmicorFriendTable& table) {
    // Held over the check and the insert so that they act as one step. When an id occurs twice in
    // a list, the first row stays and the second returns false, as does a lack of memory.
    CLockGuard guard(table);
    if (table.Find(row.friendId) != nullptr) return false;
    AmicorFriend* entry = CreateFriend(row);
    if (entry == nullptr) return false;
    // A new friend starts with no reference; this one is taken for the table, which takes it over
    // in Insert.
    entry->AddRef();
    table.Insert(entry);
    return true;
}

bool AmicorMessaging::AddFriend(const FriendRow& row) {
    if (m_table == nullptr) return false;
    AmicorFriend* shown = nullptr;
    bool added = false;
    {
        CLockGuard guard(*m_table);
        if (m_table->Find(row.friendId) == nullptr) {
            AmicorFriend* entry = CreateFriend(row);
            if (entry) {
                entry->AddRef();
                m_table->Insert(entry);
                added = true;
                if (entry->IsShownOnMap()) {
                    // A second reference, for the on-map list. It also keeps the friend alive
                    // between the two locked blocks, when another thread could remove it from the
                    // table.
                    entry->AddRef();
                    shown = entry;
                }
            }
        }
    }
    // Done after the table lock is let go: m_lock comes before the table's lock, and taking them
    // the other way round here could deadlock with Reset.
    if (shown) {
        CLockGuard guard(m_lock);
        if (m_onMap.Append(shown) == CPtrArray::kFailed) shown->Release();
    }
    if (added) m_services->FriendDataChanged();
    return added;
}

void AmicorMessaging::RemoveFriend(int32_t id) {
    // The on-map list still holds its own reference after this, so a friend on the map is not
    // deleted before it is taken out of that list as well. An unknown id changes neither, yet the
    // change is still announced.
    if (m_table) m_table->Remove(id);
    {
        CLockGuard guard(m_lock);
        for (uint32_t i = 0; i < m_onMap.Count(); ++i)
            if (m_onMap.GetAt(i)->Id() == id) {
                m_onMap.RemoveAt(i);
                break;
            }
    }
    m_services->FriendDataChanged();
}

void AmicorMessaging::ApplyAlias(int32_t id, const CWideString& alias) {
    if (m_table) {
        if (AmicorFriend* entry = m_table->FindAddRef(id)) {
            entry->SetAlias(alias);
            // Ends the updating mark that RequestAliasChange set; the alias from the server
            // replaces the one shown in the meantime.
            entry->SetUpdating(false);
            entry->Release();
        }
    }
    m_services->FriendDataChanged();
}

// ---- handlers ----

void AmicorMessaging::OnFriendListResponse(const uint8_t* message, uint32_t length) {
    if (m_table == nullptr) return;
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry ? registry->CreateParser(MSG_ID_FriendListResponse) : -1;
    FriendListResult* parsed =
        dynamic_cast<FriendListResult*>(registry ? registry->GetQueue(handle) : nullptr);
    const uint32_t rows = parsed ? DecodeFriendList(parsed->rows, message, length) : 0;
    // One bucket for each decoded row. With no parser the count is 0, which the table's
    // constructor raises to 1.
    AmicorFriendTable incoming(rows);
    for (uint32_t i = 0; parsed && i < parsed->rows.Count(); ++i)
        AddFriendIfAbsent(*parsed->rows.GetAt(i), incoming);
    // The parsed rows belong to the parser and must not be used after this; the friends have been
    // made from them by now.
    Msg_ParserDelete(handle);

    m_table->Clear();
    {
        CLockGuard guard(m_lock);
        m_onMap.Clear();
    }
    // Sent while the table is empty, so a listener that reads it now finds no friends until the
    // second announcement below.
    m_services->FriendDataChanged();

    AmicorFriendList snapshot;
    AmicorFriendList shown;
    incoming.ToList(snapshot);
    int32_t ownId = -1;
    bool ownFound = false;
    {
        // Held over the whole refill, so other threads see the table either empty or complete.
        CLockGuard guard(*m_table);
        for (uint32_t i = 0; i < snapshot.Count(); ++i) {
            AmicorFriend* entry = snapshot.GetAt(i);
            // The user's own account can be among the rows. It is kept out of the table and only
            // its id is remembered, which GetDisplayName uses.
            if (IsOwnAccountName(entry->GetName())) {
                ownId = entry->Id();
                ownFound = true;
                continue;
            }
            // The reference for m_table. The friend is in both tables for a while, which works
            // because the nodes point to the elements and each table gives back only its own
            // reference.
            entry->AddRef();
            m_table->Insert(entry);
            if (entry->IsShownOnMap()) {
                entry->AddRef();
                if (shown.Append(entry) == CPtrArray::kFailed) entry->Release();
            }
        }
    }
    {
        CLockGuard guard(m_lock);
        // Without an own row in this list, the id known from before stays.
        if (ownFound) m_ownFriendId = ownId;
        m_onMap.CopyFromAddRef(shown);
        // From now on OnTick may ask for the friends' states.
        m_friendListReceived = true;
    }
    // Announced with no lock held, so a listener on another thread can read the engine while this
    // one is still sending.
    m_services->FriendDataChanged();
    m_services->PostChange(kAmicorFriendListApplied);
}

// Each record is id, longitude and latitude, four bytes each. The on-map list is replaced and not
// added to: if it held friends 5 and 9 and the message names only 9, friend 5 leaves the list even
// though its own position is unchanged.
void AmicorMessaging::OnFriendPositionsResponse(const uint8_t* message, uint32_t length) {
    AmicorFriendList shown;
    if (m_table) {
        CLockGuard guard(*m_table);
        const uint32_t records = RecordCount(length, kPositionRecordBytes);
        for (uint32_t i = 0; i < records; ++i) {
            const uint8_t* record = Record(message, i, kPositionRecordBytes);
            AmicorFriend* entry = m_table->FindAddRef(msgwire::GetI32(record));
            if (entry == nullptr) continue;
            entry->SetPosition(msgwire::GetI32(record + 4), msgwire::GetI32(record + 8));
            if (entry->IsShownOnMap()) {
                entry->AddRef();
                if (shown.Append(entry) == CPtrArray::kFailed) entry->Release();
            }
            // Gives back the reference from FindAddRef; the one taken for the shown list is
            // separate.
            entry->Release();
        }
    }
    {
        CLockGuard guard(m_lock);
        m_onMap.CopyFromAddRef(shown);
    }
    m_services->FriendDataChanged();
    m_services->PostChange(kAmicorStatesApplied);
}

void AmicorMessaging::OnFriendStatesResponse(const uint8_t* message, uint32_t length) {
    AmicorFriendList wasOnline;
    // Collected before the reset, which wipes the online states. Suppose 4 and 7 were online and
    // the message reports 7 and 9 online: 4 is left offline, 7 gives no notice because it was
    // online before, and 9 gives one if NotifyWhenOnline holds for it.
    ListOnlineFriends(wasOnline);
    ResetFriendStates();
    // Ids are enough here. The list holds the same friend objects as the table, not copies, so
    // after the reset they can no longer tell whether they were online.
    CDynArray<int32_t> onlineBefore(kAmicorListGrowBy);
    for (uint32_t i = 0; i < wasOnline.Count(); ++i)
        onlineBefore.Append(wasOnline.GetAt(i)->Id());

    AmicorFriendList shown;
    CDynArray<int32_t> cameOnline(kAmicorListGrowBy);
    if (m_table) {
        CLockGuard guard(*m_table);
        const uint32_t records = RecordCount(length, kStateRecordBytes);
        for (uint32_t i = 0; i < records; ++i) {
            const uint8_t* record = Record(message, i, kStateRecordBytes);
            const int32_t id = msgwire::GetI32(record);
            AmicorFriend* entry = m_table->FindAddRef(id);
            if (entry == nullptr) continue;
            const bool before = Contains(onlineBefore, id);
            entry->SetPresenceFlags(msgwire::GetI32(record + 4));
            // The record is id, presence flags, longitude and latitude. Flags and position must
            // both be set before IsShownOnMap, which needs the friend online and its position on
            // the map.
            entry->SetPosition(msgwire::GetI32(record + 8), msgwire::GetI32(record + 12));
            if (entry->IsShownOnMap()) {
                entry->AddRef();
                if (shown.Append(entry) == CPtrArray::kFailed) entry->Release();
            }
            if (entry->NotifyWhenOnline() && !before && entry->IsOnline()) cameOnline.Append(id);
            entry->Release();
        }
    }
    {
        CLockGuard guard(m_lock);
        // One time for all notices of this message. They are made here and not in the loop above
        // because m_lock must not be taken inside the table's lock.
        const int64_t now = platform::ReadUtcSeconds();
        for (uint32_t i = 0; i < cameOnline.Count(); ++i) {
            AmicorOnlineNotice* notice = HeapNew<AmicorOnlineNotice>();
            if (notice == nullptr) continue;
            notice->friendId = cameOnline[i];
            notice->utcSeconds = now;
            if (m_notices.Append(notice) == CPtrArray::kFailed) HeapDelete(notice);
        }
        m_onMap.CopyFromAddRef(shown);
    }
    m_services->FriendDataChanged();
    if (cameOnline.Count() != 0) {
        {
            CLockGuard guard(m_lock);
            // Restarts the full time for the notices still waiting from earlier messages too,
            // since OnTick clears them all together.
            m_noticeCountdown = kAmicorNoticeSeconds;
        }
        m_services->PostChange(kAmicorOnlineNotice);
    }
    m_services->PostChange(kAmicorStatesApplied);
}

void AmicorMessaging::OnFriendOptionsResponse(const uint8_t* message, uint32_t length) {
    if (m_table) {
        CLockGuard guard(*m_table);
        const uint32_t records = RecordCount(length, kOptionsRecordBytes);
        for (uint32_t i = 0; i < records; ++i) {
            const uint8_t* record = Record(message, i, kOptionsRecordBytes);
            // No reference is needed: the table lock is held for the whole loop, so the friend
            // cannot leave the table while it is changed.
            AmicorFriend* entry = m_table->Find(msgwire::GetI32(record));
            if (entry == nullptr) continue;
            entry->SetUpdating(false);
            entry->SetRelationFlags(msgwire::GetI32(record + 4));
        }
    }
    m_services->FriendDataChanged();
    m_services->PostChange(kAmicorOptionsApplied);
}

void AmicorMessaging::OnFriendAliasResponse(const uint8_t* message, uint32_t length) {
    int32_t source = 0;
    int32_t id = -1;
    char alias[kFriendAliasBufferBytes] = {};
    if (ParseFriendAliasChange(message, length, &source, &id, alias) == 1) {
        CWideString text;
        text.AssignNarrow(alias);
        ApplyAlias(id, text);
    }
    // Posted also when the message could not be parsed; in that case no friend has been changed.
    m_services->PostChange(kAmicorAliasApplied);
}

void AmicorMessaging::OnAddNewFriend(const uint8_t* message, uint32_t length) {
    if (length > kMsgHeaderBytes) {
        FriendRow row;
        // The end of the message is passed along as the limit for reading the row. The change is
        // posted below even when the row is unreadable or the friend is already in the table.
        if (FriendRow::Read(row, message + kMsgHeaderBytes, message + length)) AddFriend(row);
    }
    m_services->PostChange(kAmicorFriendAdded);
}

void AmicorMessaging::OnVisibilityResponse(const uint8_t* message, uint32_t length) {
    if (length < kMsgHeaderBytes + kValueBytes) return;
    {
        CLockGuard guard(m_lock);
        m_visibilityRequestPending = false;
        // A value of 1 or more means shown; 0 and negative values mean hidden.
        m_visibilityShown = msgwire::GetI32(message + kMsgHeaderBytes) >= 1;
    }
    m_services->PostChange(kAmicorVisibilityApplied);
}

void AmicorMessaging::OnDeleteFriendResponse(const uint8_t* message, uint32_t length) {
    if (length < kMsgHeaderBytes + kValueBytes) return;
    RemoveFriend(msgwire::GetI32(message + kMsgHeaderBytes));
    m_services->PostChange(kAmicorFriendDeleted);
}

// ---- requests, tick ----

bool AmicorMessaging::RequestAliasChange(int32_t id, const CWideString& alias) {
    // The counted reference keeps the friend alive while the request is sent, as the table is not
    // locked during that time.
    AmicorFriend* entry = m_table ? m_table->FindAddRef(id) : nullptr;
    if (entry == nullptr) return false;
    const char* narrow = alias.GetNarrowText();
    const bool sent = m_services->SendFriendAliasChangeRequest(id, narrow ? narrow : "") >= 1;
    if (sent) {
        entry->SetUpdating(true);
        // The new alias is shown at once, before the server has answered. When sending fails,
        // neither the alias nor the updating mark changes.
        entry->SetAlias(alias);
        m_services->FriendDataChanged();
    }
    entry->Release();
    return sent;
}

bool AmicorMessaging::RequestOptionsChange(int32_t id, bool blocked, bool alertWhenOnline) {
    AmicorFriend* entry = m_table ? m_table->FindAddRef(id) : nullptr;
    if (entry == nullptr) return false;
    const int32_t options = (blocked ? kFriendBlocked : 0) | (alertWhenOnline ? kFriendAlertOnline : 0);
    const bool sent = m_services->SendFriendOptionsChangeRequest(id, options) >= 1;
    if (sent) {
        entry->SetUpdating(true);
        // Replaces all relation flags with just these two bits until the server's answer brings
        // the full value. Blocked without the alert, for example, leaves kFriendBlocked alone.
        entry->SetRelationFlags(options);
        m_services->FriendDataChanged();
    }
    entry->Release();
    return sent;
}

void AmicorMessaging::OnTick() {
    const int32_t tick = ++m_tickCounter;
    // The counter is raised before the test, so the first request falls on tick number
    // kAmicorStatesEveryTicks and not on the very first tick. Before a friend list has come there
    // are no friends to ask about.
    if (tick % kAmicorStatesEveryTicks == 0 && FriendListReceived()) m_services->SendFriendStatesRequest();
    bool ended = false;
    {
        CLockGuard guard(m_lock);
        // Starting from 3, the ticks give 2, 1 and 0, and the third one ends the notice. The next
        // tick moves 0 to -1 without ending anything again, and at -1 the countdown rests.
        if (m_noticeCountdown > -1) ended = --m_noticeCountdown == 0;
    }
    if (ended) EndOnlineNotice();
}

void AmicorMessaging::EndOnlineNotice() {
    {
        CLockGuard guard(m_lock);
        m_notices.Clear();
    }
    // The same code is posted when notices arrive, so a receiver has to look at the notice count
    // to tell the two apart.
    m_services->PostChange(kAmicorOnlineNotice);
}

// ---- state ----

uint32_t AmicorMessaging::FriendsOnMap(AmicorFriendList& list) {
    CLockGuard guard(m_lock);
    list.CopyFromAddRef(m_onMap);
    return list.Count();
}
uint32_t AmicorMessaging::NoticeCount() {
    CLockGuard guard(m_lock);
    return m_notices.Count();
}
int32_t AmicorMessaging::NoticeCountdown() {
    return Locked(m_noticeCountdown);
}
int32_t AmicorMessaging::OwnFriendId() {
    return Locked(m_ownFriendId);
}
bool AmicorMessaging::FriendListReceived() {
    return Locked(m_friendListReceived);
}
bool AmicorMessaging::VisibilityShown() {
    return Locked(m_visibilityShown);
}
bool AmicorMessaging::VisibilityRequestPending() {
    return Locked(m_visibilityRequestPending);
}
bool AmicorMessaging::FriendListRequested() {
    return Locked(m_friendListRequested);
}
int32_t AmicorMessaging::SelectedFriendId() {
    return Locked(m_selectedFriendId);
}
void AmicorMessaging::SetFriendListRequested(bool on) {
    SetLocked(m_friendListRequested, on);
}
void AmicorMessaging::SetVisibilityRequestPending(bool on) {
    SetLocked(m_visibilityRequestPending, on);
}
void AmicorMessaging::SetSelectedFriendId(int32_t id) {
    SetLocked(m_selectedFriendId, id);
}

// ---- look-ups ----

CWideString AmicorMessaging::GetDisplayName(int32_t id) {
    CWideString name;
    // The own account is not in the table, so its name comes from the services. The own id is -1
    // while unknown, so asking for -1 then leads here as well.
    if (id == OwnFriendId()) {
        char own[kOwnNameBytes] = {};
        m_services->OwnDisplayName(own, sizeof own);
        // The last byte of the buffer, set so that the text is ended however much the service
        // wrote.
        own[kAmicorOwnNameChars] = 0;
        name.AssignNarrow(own);
        return name;
    }
    if (m_table == nullptr) return name;
    if (AmicorFriend* entry = m_table->FindAddRef(id)) {
        // The alias is used and not the account name; an id that is not in the table gives an
        // empty text.
        name = entry->GetAlias();
        entry->Release();
    }
    return name;
}

bool AmicorMessaging::IsFriendName(const CWideString& name) {
    if (m_table == nullptr) return false;
    AmicorFriendList snapshot;
    // Compares against a snapshot, so the table is not locked during the comparisons. Account
    // names are compared, not aliases, with letter case folded.
    m_table->ToList(snapshot);
    for (uint32_t i = 0; i < snapshot.Count(); ++i) {
        const CWideString theirs = snapshot.GetAt(i)->GetName();
        if (CompareWideFoldedCounted(theirs.GetBuffer(), int32_t(theirs.GetLength()), name.GetBuffer(),
                                     int32_t(name.GetLength())) == 0)
            return true;
    }
    return false;
}

// ---- the delete request ----

bool AmicorMessaging::RequestDeleteFriend(int32_t id) {
    // Sends the request and marks the friend as updating, but leaves it in the table;
    // OnDeleteFriendResponse removes it once the server confirms.
    if (m_table == nullptr) return false;
    bool sent = false;
    {
        CLockGuard guard(*m_table);
        if (AmicorFriend* entry = m_table->FindAddRef(id)) {
            uint8_t message[kDeleteFriendRequestBytes] = {};
            MsgHeader(MSG_ID_DeleteFriendRequest).Write(message);
            msgwire::PutI32(message + kMsgHeaderBytes, id);
            // The server is told whether this is a web user, which only the friend's own record
            // says; this is why the request needs the friend to be in the table.
            message[kDeleteFriendWebUserOffset] = entry->IsWebUser() ? 1 : 0;
            sent = m_services->SendToServerConnections(message, sizeof message) > 0;
            if (sent) entry->SetUpdating(true);
            entry->Release();
        }
    }
    m_services->FriendDataChanged();
    return sent;
}

// ---- notices, reset ----

CWideString AmicorMessaging::GetOnlineNoticeText() {
    CLockGuard guard(m_lock);
    const uint32_t count = m_notices.Count();
    if (count == 0) return CWideString();
    if (count > 1) {
        // Several notices share one text with their number: with 3 waiting, "##" becomes "3". A
        // single notice names the friend instead.
        const CWideString text =
            GetGuiDataString(wideliteral::Wide(u"text"), wideliteral::Wide(u"amicor_multiplenowonline"));
        return ReplaceFirst(text, u"##", CWideString::FromInt(int32_t(count)));
    }
    // The name is looked up now and not when the notice was made, so a changed alias shows. This
    // takes the table's lock inside m_lock, which is the permitted order.
    CWideString name = GetDisplayName(m_notices.GetAt(0)->friendId);
    WrapTranslationKey(name);
    const CWideString text = GetGuiDataString(wideliteral::Wide(u"text"), wideliteral::Wide(u"amicor_nowonline"));
    return ReplaceFirst(text, u"%s", name);
}

void AmicorMessaging::Reset() {
    {
        // Held over the whole reset, so readers of the flags never see a half-cleared state; the
        // table's lock is taken inside it, in the usual order. The saved messages are settings of
        // the user and stay.
        CLockGuard guard(m_lock);
        if (m_table) m_table->Clear();
        m_onMap.Clear();
        m_selectedFriendId = -1;
        m_friendListRequested = false;
        m_friendListReceived = false;
        m_visibilityShown = false;
        m_visibilityRequestPending = false;
        m_recipients.SetCount(0);
        // Stops the countdown, so that OnTick does not later end notices that are already gone.
        m_noticeCountdown = -1;
        m_ownFriendId = -1;
        m_notices.Clear();
    }
    m_services->FriendDataChanged();
}

// ---- recipients ----

void AmicorMessaging::AddRecipient(int32_t id) {
    CLockGuard guard(m_lock);
    // Each id is kept once, in the order of adding, so nobody receives the same message twice from
    // one sending.
    if (!Contains(m_recipients, id)) m_recipients.Append(id);
}

uint32_t AmicorMessaging::RecipientCount() {
    CLockGuard guard(m_lock);
    return m_recipients.Count();
}

void AmicorMessaging::ClearRecipients() {
    CLockGuard guard(m_lock);
    m_recipients.SetCount(0);
}

bool AmicorMessaging::SendToRecipients(AmicorRecipientSender* sender) {
    // Held while sending, so the recipients cannot change halfway; other threads that need m_lock
    // wait until the last send has returned.
    CLockGuard guard(m_lock);
    bool all = true;
    for (uint32_t i = 0; sender != nullptr && i < m_recipients.Count(); ++i) {
        sender->SetRecipient(m_recipients[i]);
        // One failure makes the result false, but the remaining recipients are still tried. With
        // no recipients or a null sender nothing is sent and the result is true.
        if (sender->Send() <= 0) all = false;
    }
    return all;
}

// ---- canned messages ----

AmicorSavedMessage* AmicorMessaging::GetSavedMessage(uint32_t index) {
    // The engine keeps ownership: the pointer is good until that entry is replaced or the messages
    // are loaded again.
    return index < m_savedMessages.Count() ? m_savedMessages.GetAt(index) : nullptr;
}

bool AmicorMessaging::SetSavedMessage(uint32_t index, const AmicorSavedMessage& message) {
    // Replaces an existing entry and cannot add one: an index at or past the count is refused.
    if (index >= m_savedMessages.Count()) return false;
    AmicorSavedMessage* copy = HeapNew<AmicorSavedMessage>(message);
    if (copy == nullptr) return false;
    // On success the array owns the copy; otherwise it still belongs here and is deleted below.
    if (m_savedMessages.SetAt(index, copy)) return true;
    HeapDelete(copy);
    return false;
}

void AmicorMessaging::LoadSavedMessages() {
    m_savedMessages.Clear();
    // Empty slots are not kept, so list indexes can differ from slot numbers. With only slots 0
    // and 2 filled, the records get indexes 0 and 1, and the next save writes them to slots 0 and
    // 1 and empties slot 2.
    for (uint32_t slot = 0; slot < kAmicorSavedMessageSlots; ++slot) {
        AmicorSavedMessage* record = HeapNew<AmicorSavedMessage>();
        if (record == nullptr) continue;
        char key[kSavedMessageKeyBytes];
        SlotKey(key, kSavedMessageKey, slot);
        record->SetMessage(m_services->SavedMessageSetting(key));
        SlotKey(key, kSavedResponsesKey, slot);
        CWideString rest = m_services->SavedMessageSetting(key);
        // Four responses split at tabs; whatever follows the fourth is not kept.
        for (uint32_t i = 0; i < kAmicorResponses && !rest.IsEmpty(); ++i) {
            const char16_t separator[] = {kResponseSeparator, 0};
            const int32_t tab = rest.Find(separator);
            // "Yes", a tab and "No" are split at 3: "Yes" goes to response 0 and "No", having no
            // tab, to response 1, after which the empty rest ends the loop. Two tabs in a row
            // store an empty response between them, so later ones keep their places.
            if (tab < 0) {
                record->SetStoredResponse(i, rest);
                rest = CWideString();
            } else {
                record->SetStoredResponse(i, rest.Mid(0, tab));
                rest = rest.Mid(tab + 1);
            }
        }
        // An empty record is never appended, because the first test already decides. In both cases
        // the list does not own the record, so it is deleted here.
        if (record->IsEmpty() || m_savedMessages.Append(record) == CPtrArray::kFailed) HeapDelete(record);
    }
    m_services->SavedMessagesLoaded();
}

void AmicorMessaging::SaveSavedMessages() {
    // Runs over all slots and not just the stored records: a slot past the end keeps both texts
    // empty, which erases what an earlier, longer list had left there.
    for (uint32_t slot = 0; slot < kAmicorSavedMessageSlots; ++slot) {
        CWideString text;
        CWideString responses;
        if (const AmicorSavedMessage* record = GetSavedMessage(slot)) record->GetSaveTexts(text, responses);
        char messageKey[kSavedMessageKeyBytes];
        char responsesKey[kSavedMessageKeyBytes];
        SlotKey(messageKey, kSavedMessageKey, slot);
        SlotKey(responsesKey, kSavedResponsesKey, slot);
        // Settings that already hold the same texts are not written again. If either text differs,
        // both are stored.
        if (m_services->SavedMessageSetting(messageKey).Equals(text) &&
            m_services->SavedMessageSetting(responsesKey).Equals(responses))
            continue;
        m_services->StoreSavedMessageSetting(messageKey, text);
        m_services->StoreSavedMessageSetting(responsesKey, responses);
    }
}
