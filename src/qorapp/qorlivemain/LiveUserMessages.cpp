/*
 * Turns raw entries of the Live message list into items the driver can read, answer, forward and
 * remove. CreateLiveMessage copies an entry out, picks the class by message id and calls Load,
 * which keeps the bytes through KeepRaw and then decodes them into title, body, sender and
 * responses. Respond, SendReply and Send work from those decoded fields, and some of them
 * overwrite the fields on the way. RemoveFromList works from the kept bytes instead, since the
 * list may have changed since the item was made.
 */
#include "qorapp/qorlivemain/LiveUserMessages.h"

#include <cstring>
#include <string>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/DevicePath.h"
#include "msg/AmicorMessages.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgText.h"
#include "msg/ReceiveQueue.h"
#include "msg/SdkCore.h"
#include "qorapp/qorlivemain/LiveAmicor.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"

namespace {

constexpr uint32_t kLiveListChanged = 115;
constexpr uint32_t kTitleBytes = 128;
constexpr uint32_t kBodyBytes = 1024;
constexpr uint32_t kButtonBytes = 1024;
constexpr uint32_t kTripTitleBytes = 321;
constexpr uint32_t kTripBodyBytes = 1025;
constexpr uint32_t kNameBytes = 320;
constexpr char kFriendRequestTitle[] = "Friend Request";
constexpr char kAddedYou[] = " has added you as a Trovela Live Friend.";

// Null text becomes an empty string, so callers need no test of their own.
CWideString Widen(const char* text) {
    CWideString wide;
    wide.AssignNarrow(text ? text : "");
    return wide;
}

std::string Narrow(const CWideString& text) {
    return WideToUtf8Text(text.GetBuffer());
}

std::string Narrow(const char16_t* text) {
    return WideToUtf8Text(text);
}

// The name the friends engine shows for an id (empty without the engine).
CWideString DisplayName(int32_t id) {
    AmicorMessaging* engine = PeekAmicorMessaging();
    return engine ? engine->GetDisplayName(id) : CWideString();
}

} // namespace

// Null and empty text both select the fixed sentence: "Rider7" with "" gives "<<Rider7>> has added
// you as a Trovela Live Friend."
CWideString FriendRequestBody(const char* name, const char* text) {
    std::string body = "<<" + std::string(name ? name : "") + ">>";
    body += text && *text ? ": " + std::string(text) : std::string(kAddedYou);
    return Widen(body.c_str());
}

// ---- the item ----

LiveMessage::LiveMessage(int32_t index, const CWideString& title, const CWideString& body)
    : listIndex(index), title(title), body(body) {}

LiveMessage::~LiveMessage() {
    ProgramFree(m_raw);
}

// Copies the bytes, so the item does not depend on the caller's buffer, and takes kind from the
// header in place of the constructor's default. The old copy is freed before the new one is made,
// so raw must not point into m_raw. After a failed allocation the length is 0 and kind is
// unchanged.
void LiveMessage::KeepRaw(const uint8_t* raw, uint32_t length) {
    if (raw == nullptr) return;
    ProgramFree(m_raw);
    // At least one byte is asked for, so a null m_raw means no kept bytes even when the length is
    // 0.
    m_raw = static_cast<uint8_t*>(AllocBlock(length ? length : 1, "LiveMessage", false, false));
    m_rawLength = 0;
    if (m_raw == nullptr) return;
    std::memcpy(m_raw, raw, length);
    m_rawLength = length;
    if (length >= kMsgHeaderBytes) kind = MsgId(raw);
}

bool LiveMessage::AddResponse(const CWideString& text, int32_t value) {
    if (m_responses.Count() >= kLiveMostResponses) return false;
    // AppendCopy stores a copy of this local, which ends with the call.
    LiveResponse response{text, value};
    return m_responses.AppendCopy(&response) != CPtrArray::kFailed;
}

CWideString LiveMessage::GetResponseText(uint32_t n) const {
    const LiveResponse* r = n < m_responses.Count() ? m_responses.GetAt(n) : nullptr;
    return r ? r->text : CWideString();
}

int32_t LiveMessage::ResponseValue(uint32_t n) const {
    // An index past the end gives -1 here and an empty text in GetResponseText.
    const LiveResponse* r = n < m_responses.Count() ? m_responses.GetAt(n) : nullptr;
    return r ? r->value : -1;
}

void LiveMessage::RemoveFromList() {
    ReceiveQueue* list = SdkCore::GetLiveQueue();
    if (list == nullptr || listIndex < 0 || m_raw == nullptr) return;
    bool removed = false;
    {
        // One lock spans the search and the removal; otherwise the index found could name another
        // entry by the time it is removed.
        CLockGuard guard(*list);
        const auto holdsMine = [&](int32_t i) {
            uint8_t* block = nullptr;
            const int32_t n = list->CopyOut(i, &block, false);
            // The sizes are compared first, so memcmp never runs over a block of another length or
            // an entry that could not be copied.
            const bool same = n == int32_t(m_rawLength) && std::memcmp(block, m_raw, m_rawLength) == 0;
            Msg_QueFree(&block);
            return same;
        };
        // An item made for index 2 whose entry moved to 3 fails the first test and is found by the
        // scan. Among entries with identical bytes the scan takes the lowest index.
        int32_t at = holdsMine(listIndex) ? listIndex : -1;
        for (int32_t i = 0; at < 0 && i < int32_t(list->Count()); ++i)
            if (holdsMine(i)) at = i;
        if (at >= 0) removed = list->RemoveAt(at);
    }
    // The event is sent after the guard's scope has closed, so its receivers do not run under the
    // list's lock taken here.
    if (removed)
        if (CEventBus* bus = GetEventBus()) bus->Send(kLiveListChanged, nullptr);
}

int32_t LiveMessage::Delete(bool answerFirst) {
    // The answer's result is returned, but it does not decide the removal: the entry goes even
    // when sending failed.
    const int32_t result = answerFirst ? Respond(kLiveResponseDecline) : 0;
    RemoveFromList();
    return result;
}

// ---- texts ----

LiveTextMessage::LiveTextMessage(int32_t index) : LiveMessage(index) {
    kind = MSG_ID_FriendTextMessage;
}

// KeepRaw must run first: it sets the kind that selects the parser below, and the parsers read the
// kept copy.
void LiveTextMessage::Load(const uint8_t* raw, uint32_t length) {
    KeepRaw(raw, length);
    ClearResponses();
    const uint8_t* m = m_raw;
    const uint32_t n = m_rawLength;
    // The buffers start zeroed, so a field that a parser leaves alone, or a kind without a branch,
    // yields empty text.
    char titleText[kTitleBytes] = {}, bodyText[kBodyBytes] = {}, button[kButtonBytes] = {};
    int32_t buttons = 0;
    if (kind == MSG_ID_Text) {
        const int32_t handle = Msg_TextParse(m, n);
        Msg_TextGet(handle, titleText, sizeof titleText, bodyText, sizeof bodyText, &number, &buttons, &sender,
                    &recipient);
        // The count comes from the message, so it is capped: of six buttons, indexes 0 to 3 are
        // read. A button that cannot be read is skipped and still uses up its index.
        for (int32_t i = 0; i < buttons && uint32_t(i) < kLiveMostResponses; ++i) {
            int32_t value = 0, tag = 0;
            if (TextMsg::GetButton(handle, uint32_t(i), button, sizeof button, &value, &tag))
                AddResponse(Widen(button), value);
        }
        chosenResponse = -1;
        Msg_ParserDelete(handle);
    } else if (kind == MSG_ID_FriendInvitationExtension) {
        char name[kNameBytes] = {};
        ParseFriendInvitationExtension(m, n, name, sizeof name, bodyText, sizeof bodyText, &sender, &number);
        senderName = Widen(name);
        // The request is built as a separate string because bodyText is both its source and the
        // buffer it is written back to. snprintf cuts it to 1023 bytes and the terminator.
        const CWideString request = FriendRequestBody(name, bodyText);
        std::strcpy(titleText, kFriendRequestTitle);
        std::snprintf(bodyText, sizeof bodyText, "%s", Narrow(request).c_str());
        // An invitation has no buttons of its own in this decoding; these two supply the values
        // that Respond sends back.
        AddResponse(Widen("Accept"), kLiveResponseAccept);
        AddResponse(Widen("Decline"), kLiveResponseDecline);
    } else if (kind == MSG_ID_FriendTextMessage) {
        const int32_t handle = ParseFriendTextMessage(m, n);
        FriendTextMessage_GetHeader(handle, titleText, sizeof titleText, bodyText, sizeof bodyText, &buttons, &number,
                                    &sender, &recipient, &chosenResponse);
        for (int32_t i = 0; i < buttons && uint32_t(i) < kLiveMostResponses; ++i) {
            int32_t value = 0, second = 0;
            if (FriendTextMessage_GetButton(handle, uint32_t(i), button, sizeof button, &value, &second))
                AddResponse(Widen(button), value);
        }
        senderName = DisplayName(sender);
        Msg_ParserDelete(handle);
    }
    title = Widen(titleText);
    body = Widen(bodyText);
}

// Sends plain and friend texts; other kinds, such as a loaded invitation, give 0. The text is
// written into a new parser object, which is deleted on each path after its creation.
int32_t LiveTextMessage::Send() {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    if (registry == nullptr) return 0;
    if (kind == MSG_ID_Text) {
        const int32_t handle = registry->CreateParser(MSG_ID_Text);
        auto* text = dynamic_cast<TextMsg*>(registry->GetQueue(handle));
        int32_t result = 0;
        if (text != nullptr) {
            SetTextFieldW(text->title, title.GetBuffer());
            SetTextFieldW(text->body, body.GetBuffer());
            // A plain text goes out with title, body and number only; the item's responses are not
            // added to it.
            text->reference = number;
            result = Msg_SendText(handle, recipient, -1);
        }
        Msg_ParserDelete(handle);
        return result;
    }
    if (kind != MSG_ID_FriendTextMessage || recipient < 0) return 0;
    const int32_t handle = registry->CreateParser(MSG_ID_FriendTextMessage);
    auto* text = dynamic_cast<FriendTextMessage*>(registry->GetQueue(handle));
    int32_t result = 0;
    if (text != nullptr) {
        SetTextFieldW(text->title, title.GetBuffer());
        SetTextFieldW(text->body, body.GetBuffer());
        text->reference = number;
        text->secondNumber = chosenResponse;
        for (uint32_t i = 0; i < m_responses.Count(); ++i)
            text->AddButton(m_responses.GetAt(i)->value, m_responses.GetAt(i)->text.GetBuffer());
        // A friend text with an empty body is not sent, and the result stays 0.
        if (!body.IsEmpty()) result = text->Send(recipient, -1);
    }
    Msg_ParserDelete(handle);
    return result;
}

// Reuses this item for the reply: title, body, recipient and responses are overwritten, so the
// received text is gone from it afterwards. The kind and number stay, and answered is set only
// when Send reports success.
int32_t LiveTextMessage::SendReply(const CWideString& text) {
    recipient = sender;
    title = CWideString();
    body = text;
    chosenResponse = -1;
    ClearResponses();
    const int32_t result = Send();
    if (result > 0) answered = 1;
    return result;
}

int32_t LiveTextMessage::Respond(int32_t value) {
    chosenResponse = value;
    // This returns before the branches below, so the item stays unanswered.
    if (value == kLiveResponseKeepOpen) return SendResponse(kind, number, value, sender, -1);
    if (kind == MSG_ID_FriendInvitationExtension) {
        answered = 1;
        MessengerPort* messenger = SdkCore::GetMessenger();
        if (messenger == nullptr) return 0;
        uint8_t bytes[kFriendInvitationResponseBytes] = {};
        MsgHeader(MSG_ID_FriendInvitationResponse, sender).Write(bytes);
        // The value at byte 16 and the number at byte 20 fill the message to its 24 bytes.
        msgwire::PutI32(bytes + 16, value);
        msgwire::PutI32(bytes + 20, number);
        return messenger->Send(bytes, sizeof bytes, sender);
    }
    if (kind == MSG_ID_FriendTextMessage) {
        recipient = sender;
        // The friend receives the words of the chosen button as the body: with 1 "Yes" and 2 "No",
        // Respond(2) sends "No". The search must come before ClearResponses. If no response has
        // the value, the body stays as it was.
        for (uint32_t i = 0; i < m_responses.Count(); ++i)
            if (m_responses.GetAt(i)->value == value) body = m_responses.GetAt(i)->text;
        ClearResponses();
        const int32_t result = Send();
        // Set whatever Send returned, unlike in SendReply.
        answered = 1;
        return result;
    }
    answered = 1;
    return SendResponse(MSG_ID_Text, number, value, sender, -1);
}

// ---- trips ----

LiveTripMessage::LiveTripMessage(int32_t index) : LiveMessage(index) {
    kind = MSG_ID_FriendTrip;
}

// The lists are emptied before extraction, so loading an item again does not add to its earlier
// stops. Option values are collected but not kept; entry texts and values become the item's
// responses.
void LiveTripMessage::Load(const uint8_t* raw, uint32_t length) {
    KeepRaw(raw, length);
    ClearResponses();
    stops.Clear();
    gridTexts.Clear();
    char titleText[kTripTitleBytes] = {}, bodyText[kTripBodyBytes] = {};
    OwnedPtrArray<StopOptionValues> options{8};
    OwnedPtrArray<CWideString> entryTexts{8};
    OwnedPtrArray<int32_t> entryValues{8};
    TripExtractLists lists;
    lists.stops = &stops;
    lists.gridTexts = &gridTexts;
    lists.optionValues = &options;
    lists.entryTexts = &entryTexts;
    lists.entryValues = &entryValues;
    // A copy is passed, so the extraction cannot change kind.
    uint32_t id = kind;
    Trip_ExtractMessage(m_raw, m_rawLength, titleText, sizeof titleText, bodyText, sizeof bodyText, &tripFlags,
                        &sender, &recipient, &number, &id, lists);
    // Texts and values pair by index up to the shorter list, and AddResponse drops those after the
    // fourth.
    for (uint32_t i = 0; i < entryTexts.Count() && i < entryValues.Count(); ++i)
        AddResponse(*entryTexts.GetAt(i), *entryValues.GetAt(i));
    title = Widen(titleText);
    body = Widen(bodyText);
    senderName = DisplayName(sender);
}

// Builds a new trip message from the item's current fields, which lets a received trip go on to
// another recipient. Stops are added in list order, and the handle is deleted after sending.
int32_t LiveTripMessage::Send() {
    if (recipient < 0) return 0;
    const int32_t handle = Msg_TripLoad(tripFlags, number, kind);
    if (handle < 0) return 0;
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    auto* trip = registry ? dynamic_cast<TripMsg*>(registry->GetQueue(handle)) : nullptr;
    if (trip != nullptr) {
        SetTextFieldW(trip->title, title.GetBuffer());
        SetTextFieldW(trip->text, body.GetBuffer());
        for (uint32_t i = 0; i < m_responses.Count(); ++i)
            TripMsg::AddEntry(trip, m_responses.GetAt(i)->value, m_responses.GetAt(i)->text.GetBuffer());
    }
    for (uint32_t i = 0; i < stops.Count(); ++i) {
        const StopRecord& s = *stops.GetAt(i);
        // Grid texts match stops by index; a stop without one is sent with empty grid strings.
        const StopGridText* grid = i < gridTexts.Count() ? gridTexts.GetAt(i) : nullptr;
        Msg_TripAddStop(handle, Narrow(s.Name).c_str(), Narrow(s.Address).c_str(), Narrow(s.City).c_str(),
                        Narrow(s.State).c_str(), Narrow(s.Zip).c_str(), Narrow(s.County).c_str(), s.Latitude,
                        s.Longitude, 0, grid ? grid->northing : "", grid ? grid->easting : "",
                        grid ? grid->letters : "");
    }
    const int32_t result = Msg_SendTrip(handle, recipient, -1);
    Msg_ParserDelete(handle);
    return result;
}

// The reply to a trip is a friend text, made as a temporary item. It carries the trip's number as
// its reference, and index -1 ties it to no list entry. The trip's own fields stay intact except
// answered.
int32_t LiveTripMessage::SendReply(const CWideString& text) {
    LiveTextMessage reply(-1);
    reply.body = text;
    reply.recipient = sender;
    reply.number = number;
    const int32_t result = reply.Send();
    if (result > 0) answered = 1;
    return result;
}

int32_t LiveTripMessage::Respond(int32_t value) {
    // A new trip is answered under the id of a plain trip; the other kinds answer under their own.
    const uint32_t answeredId = kind == MSG_ID_TripNew ? MSG_ID_Trip : kind;
    const int32_t result = SendResponse(answeredId, number, value, sender, -1);
    // Flags change only after a successful send: 7 and 8 set decided, 11 sets nothing, and any
    // other value sets answered.
    if (result > 0) {
        if (value == kLiveResponseAccept || value == kLiveResponseDecline)
            decided = 1;
        else if (value != kLiveResponseKeepOpen)
            answered = 1;
    }
    return result;
}

int32_t LiveTripMessage::DeclineAndRemove() {
    // The response's result is dropped, so the entry goes even if sending failed. Delete(true)
    // does the same but returns that result.
    Respond(kLiveResponseDecline);
    RemoveFromList();
    return 0;
}

LiveMessage* CreateLiveMessage(int32_t n) {
    ReceiveQueue* list = SdkCore::GetLiveQueue();
    if (list == nullptr) return nullptr;
    uint8_t* copy = nullptr;
    const int32_t length = list->CopyOut(n, &copy, false);
    LiveMessage* item = nullptr;
    // Anything shorter than a header, including a failed copy, has no id to read and gives null.
    if (length >= int32_t(kMsgHeaderBytes)) {
        const uint32_t id = MsgId(copy);
        if (id == MSG_ID_Trip || id == MSG_ID_TripNew || id == MSG_ID_FriendTrip)
            item = HeapNew<LiveTripMessage>(n);
        else if (id == MSG_ID_Text || id == MSG_ID_FriendInvitationExtension || id == MSG_ID_FriendTextMessage)
            item = HeapNew<LiveTextMessage>(n);
        // Load makes its own copy, so the block can be freed below.
        if (item != nullptr) item->Load(copy, uint32_t(length));
    }
    Msg_QueFree(&copy);
    return item;
}
