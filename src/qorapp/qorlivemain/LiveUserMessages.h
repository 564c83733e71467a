// The messages for the driver kept in the Live message list of the SDK core (texts from the live
// service or a client, friend texts, friend invitations, trips), one entry at a time: CreateLiveMessage
// turns entry n into a LiveTextMessage or a LiveTripMessage, which decodes it, offers its title, body,
// sender and up to four responses, answers it, replies to its sender, forwards it and removes its
// entry from the list.
//
// Response values with a meaning of their own: 7 accept, 8 decline, 11 answered without closing (the
// item is not marked answered).
//
// Mends: an item keeps its entry's bytes and removes the entry at its index only when that entry still
// holds them, else the first entry that does, else none (an insertion at the front makes the index
// stale); an item made with index -1 removes nothing (rather than emptying the list).
//
// User-interface thread; the list's lock is held only while an entry is read, compared or removed.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "msg/TripMsg.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"

constexpr int32_t kLiveResponseAccept = 7;
constexpr int32_t kLiveResponseDecline = 8;
constexpr int32_t kLiveResponseKeepOpen = 11;
constexpr uint32_t kLiveMostResponses = 4;
constexpr uint32_t kFriendInvitationResponseBytes = 24;

struct LiveResponse {
    CWideString text;
    int32_t value = 0;
};

// The friends engine's recipients' sender: SendToRecipients sends the item to each chosen friend.
class LiveMessage : public AmicorRecipientSender {
public:
    explicit LiveMessage(int32_t listIndex, const CWideString& title = CWideString(),
                         const CWideString& body = CWideString());
    ~LiveMessage() override;
    LiveMessage(const LiveMessage&) = delete;
    LiveMessage& operator=(const LiveMessage&) = delete;

    virtual void Load(const uint8_t* raw, uint32_t length) = 0;
    // Above 0: sent.
    int32_t Send() override = 0;
    void SetRecipient(int32_t friendId) override { recipient = friendId; }
    virtual int32_t SendReply(const CWideString& text) = 0;
    virtual int32_t Respond(int32_t value) = 0;

    // False once four are held.
    bool AddResponse(const CWideString& text, int32_t value);
    CWideString GetResponseText(uint32_t n) const;
    uint32_t ResponseCount() const { return m_responses.Count(); }
    int32_t ResponseValue(uint32_t n) const;
    void SetBody(const CWideString& text) { body = text; }
    // The item's entry removed (see the mend above); event 115 when one went.
    void RemoveFromList();
    // With answerFirst, Respond (8) first and its result; then RemoveFromList.
    int32_t Delete(bool answerFirst);

    int32_t listIndex;
    int32_t number = -1;
    uint32_t kind = 0xFFFFFFFF;
    int32_t sender = -1;
    int32_t recipient = -1;
    CWideString title;
    CWideString body;
    CWideString senderName;
    uint8_t answered = 0;

protected:
    void KeepRaw(const uint8_t* raw, uint32_t length);
    void ClearResponses() { m_responses.Clear(); }

    uint8_t* m_raw = nullptr;
    uint32_t m_rawLength = 0;
    OwnedPtrArray<LiveResponse> m_responses{8};
};

// "Text", "Friend Invitation Extension" and "Friend2Friend Text Message"; a new one is a friend text.
class LiveTextMessage final : public LiveMessage {
public:
    explicit LiveTextMessage(int32_t listIndex);
    void Load(const uint8_t* raw, uint32_t length) override;
    int32_t Send() override;
    int32_t SendReply(const CWideString& text) override;
    int32_t Respond(int32_t value) override;

    int32_t chosenResponse = -1;
};

// "Trip", "Trip New" and "Friend Trip"; a new one is a friend trip.
class LiveTripMessage final : public LiveMessage {
public:
    explicit LiveTripMessage(int32_t listIndex);
    void Load(const uint8_t* raw, uint32_t length) override;
    int32_t Send() override;
    int32_t SendReply(const CWideString& text) override;
    int32_t Respond(int32_t value) override;
    // Respond (8), then RemoveFromList; 0.
    int32_t DeclineAndRemove();

    OwnedPtrArray<StopRecord> stops{8};
    OwnedPtrArray<StopGridText> gridTexts{8};
    int32_t tripFlags = 2;
    uint8_t decided = 0;
};

// Entry n of the Live message list as an item (the caller deletes it with HeapDelete); null without a
// list, an entry or a kind of these.
LiveMessage* CreateLiveMessage(int32_t n);
// The friend request's body: "<<name>>: text", or "<<name>> has added you as a Trovela Live Friend."
CWideString FriendRequestBody(const char* name, const char* text);
