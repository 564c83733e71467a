// The friends service on the navigator's side: the user's friends, the friends that can be shown on
// the map, the notices that a friend came online, and the thread "AmicorMsgProcessingThread" that
// applies the server's friend messages. The router only copies a message into the engine's queue
// (OnServerMessage, never waiting); the thread takes them out one at a time, applies each and ends it
// with application notification 98 carrying a change code. Most changes also send bus event 103 on the
// thread that made them.
//
// Threads: the router's (copies), the processing thread (applies), the user-interface thread (reads,
// ticks, sends requests). Lock order: the engine lock, then the table lock, then a friend's lock; no
// code takes the engine lock while it holds the table lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/BlockingQueue.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CThread.h"
#include "dqorutil/CritSectionLock.h"
#include "qorapp/qorlivemain/amicor/AmicorFriendTable.h"
#include "qorapp/qorlivemain/amicor/AmicorSavedMessage.h"

struct FriendRow;

// Change codes of notification 98.
constexpr int32_t kAmicorFriendListApplied = 2;
constexpr int32_t kAmicorFriendAdded = 3;
constexpr int32_t kAmicorFriendDeleted = 4;
constexpr int32_t kAmicorVisibilityApplied = 5;
constexpr int32_t kAmicorStatesApplied = 6;
constexpr int32_t kAmicorOptionsApplied = 7;
constexpr int32_t kAmicorAliasApplied = 8;
constexpr int32_t kAmicorOnlineNotice = 9;

constexpr uint32_t kAmicorTableBuckets = 100;
constexpr int32_t kAmicorNoticeSeconds = 5;
constexpr int32_t kAmicorStatesEveryTicks = 60;
constexpr uint32_t kEventFriendDataChanged = 103;
constexpr uint32_t kAppNotifyAmicorChanged = 98;
constexpr uint32_t kEventSavedMessagesLoaded = 118;
// The longest own user name compared and own display name shown, characters.
constexpr uint32_t kAmicorOwnNameChars = 31;
// Delete Friend Req: the header, the friend id, the web-user byte and three bytes of padding.
constexpr uint32_t kDeleteFriendRequestBytes = 24;
constexpr uint32_t kDeleteFriendWebUserOffset = 20;

// One server message waiting to be applied.
struct RawMessageCopy {
    RawMessageCopy() = default;
    ~RawMessageCopy();
    RawMessageCopy(const RawMessageCopy&) = delete;
    RawMessageCopy& operator=(const RawMessageCopy&) = delete;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

struct AmicorOnlineNotice {
    int32_t friendId = -1;
    int64_t utcSeconds = 0;
};

// What the engine reaches outside itself; the defaults are the program's own (the bus, the messenger,
// the friend requests). Any thread.
class AmicorServices {
public:
    virtual ~AmicorServices() = default;
    virtual void FriendDataChanged();
    // Notification 98 with the code, through bus event 1.
    virtual void PostChange(int32_t code);
    // The own user name of the logged-in link (at most kAmicorOwnNameChars); empty without one.
    virtual void OwnAccountName(char* out, uint32_t capacity);
    virtual int SendFriendStatesRequest();
    virtual int SendFriendOptionsChangeRequest(int32_t friendId, int32_t options);
    virtual int SendFriendAliasChangeRequest(int32_t friendId, const char* alias);
    // The own display name of the logged-in link (at most kAmicorOwnNameChars); empty without one.
    virtual void OwnDisplayName(char* out, uint32_t capacity);
    // A whole message on every server connection that may carry it; the last send's result.
    virtual int SendToServerConnections(const uint8_t* message, uint32_t length);
    // The canned messages' settings of section "Amicor": read, written to the user layer (saved at
    // once), and bus event 118 once they are loaded.
    virtual CWideString SavedMessageSetting(const char* key);
    virtual void StoreSavedMessageSetting(const char* key, const CWideString& text);
    virtual void SavedMessagesLoaded();
};

// A message being written, sent once per recipient (the Live messages for the driver): the recipient
// field is set before each send.
class AmicorRecipientSender {
public:
    virtual ~AmicorRecipientSender() = default;
    virtual void SetRecipient(int32_t friendId) = 0;
    // Above 0 when it went out.
    virtual int Send() = 0;
};

AmicorServices& DefaultAmicorServices();

class AmicorMessaging {
public:
    // services: null for the defaults; the caller keeps them alive longer than the engine.
    explicit AmicorMessaging(AmicorServices* services = nullptr);
    ~AmicorMessaging();
    AmicorMessaging(const AmicorMessaging&) = delete;
    AmicorMessaging& operator=(const AmicorMessaging&) = delete;

    // Stops a thread already there, then starts "AmicorMsgProcessingThread"; whether one was made.
    bool StartProcessing();
    // Copies the message into the queue; nothing for null or 0 bytes. 1 queued.
    int32_t OnServerMessage(const uint8_t* data, uint32_t size);

    // ---- shared operations ----
    bool IsOwnAccountName(const CWideString& name);
    // Appends the online friends (a reference each); the list's count.
    uint32_t ListOnlineFriends(AmicorFriendList& list);
    void ResetFriendStates();
    static AmicorFriend* CreateFriend(const FriendRow& row);
    static bool AddFriendIfAbsent(const FriendRow& row, AmicorFriendTable& table);
    bool AddFriend(const FriendRow& row);
    void RemoveFriend(int32_t id);
    void ApplyAlias(int32_t id, const CWideString& alias);

    // The own display name for the own id, else the friend's alias; empty for anyone else.
    CWideString GetDisplayName(int32_t id);
    // Whether a friend has this account name, letter case and accents aside.
    bool IsFriendName(const CWideString& name);

    // ---- requests about one friend (the user-interface thread) ----
    // Each finds the friend first: an id without one sends nothing and answers false.
    bool RequestDeleteFriend(int32_t id);
    bool RequestAliasChange(int32_t id, const CWideString& alias);
    bool RequestOptionsChange(int32_t id, bool blocked, bool alertWhenOnline);
    // Once a second: friend states every 60 ticks once the list came; the notice countdown.
    void OnTick();
    void EndOnlineNotice();
    // Empty without notices; the count in the several-friends text; the one friend's marked name in
    // the single text (for TranslateMarkedText).
    CWideString GetOnlineNoticeText();
    // The connection to the service ended: friends, lists, flags and ids back to their start, the
    // visibility shown cleared. The thread and the canned messages stay.
    void Reset();

    // ---- recipients of the message being written ----
    void AddRecipient(int32_t id);
    uint32_t RecipientCount();
    void ClearRecipients();
    // Sends once per recipient in order; true when every send answered above 0 (also with none or no
    // sender).
    bool SendToRecipients(AmicorRecipientSender* sender);

    // ---- canned messages (the user-interface thread) ----
    // Null past the list.
    AmicorSavedMessage* GetSavedMessage(uint32_t index);
    uint32_t SavedMessageCount() const { return m_savedMessages.Count(); }
    // Replaces the record at the index with a copy; false past the list.
    bool SetSavedMessage(uint32_t index, const AmicorSavedMessage& message);
    // The 20 slots of the settings, empty ones left out; then event 118. Run by the constructor.
    void LoadSavedMessages();
    // The list by position into slots 0 to 19, the rest emptied; only slots that differ are written.
    // Run by the destructor.
    void SaveSavedMessages();

    // ---- state the screens read ----
    AmicorFriendTable* Table() { return m_table; }
    // A copy, with references.
    uint32_t FriendsOnMap(AmicorFriendList& list);
    uint32_t NoticeCount();
    int32_t NoticeCountdown();
    int32_t OwnFriendId();
    bool FriendListReceived();
    void SetFriendListRequested(bool on);
    bool VisibilityShown();
    void SetVisibilityRequestPending(bool on);
    bool VisibilityRequestPending();
    int32_t SelectedFriendId();
    void SetSelectedFriendId(int32_t id);
    bool FriendListRequested();
    // Whether the processing thread is to go on.
    bool Running() const { return m_running.load(); }

    // The thread's step on one message (tests call it to apply a message on their own thread).
    void Apply(const uint8_t* message, uint32_t length);

private:
    // One field under the engine lock.
    template <class T> T Locked(const T& field) {
        CLockGuard guard(m_lock);
        return field;
    }
    template <class T> void SetLocked(T& field, T value) {
        CLockGuard guard(m_lock);
        field = value;
    }

    static uint32_t ProcessingLoop(void* engine);
    void StopThread();

    void OnFriendListResponse(const uint8_t* message, uint32_t length);
    void OnFriendPositionsResponse(const uint8_t* message, uint32_t length);
    void OnFriendStatesResponse(const uint8_t* message, uint32_t length);
    void OnFriendOptionsResponse(const uint8_t* message, uint32_t length);
    void OnFriendAliasResponse(const uint8_t* message, uint32_t length);
    void OnAddNewFriend(const uint8_t* message, uint32_t length);
    void OnVisibilityResponse(const uint8_t* message, uint32_t length);
    void OnDeleteFriendResponse(const uint8_t* message, uint32_t length);

    AmicorServices* m_services;
    CritSectionLock m_lock;
    AmicorFriendTable* m_table = nullptr;
    AmicorFriendList m_onMap;
    OwnedPtrArray<AmicorOnlineNotice> m_notices{kAmicorListGrowBy};
    CDynArray<int32_t> m_recipients{kAmicorListGrowBy};
    OwnedPtrArray<AmicorSavedMessage> m_savedMessages{kAmicorListGrowBy};
    int32_t m_selectedFriendId = -1;
    bool m_friendListRequested = false;
    bool m_friendListReceived = false;
    bool m_visibilityShown = true;
    bool m_visibilityRequestPending = false;
    int32_t m_ownFriendId = -1;
    int32_t m_tickCounter = 1;
    int32_t m_noticeCountdown = -1;
    std::atomic<bool> m_running{false};
    CThread* m_thread = nullptr;
    BlockingQueue<RawMessageCopy> m_queue;
};
