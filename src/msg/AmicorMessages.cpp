/*
 * Builds, sends and reads the friend text, friend invitation and acknowledgement messages. On the
 * way out the exact wire size is computed first, then SendFilled allocates a block of that size,
 * lets a writer fill it and hands it to the messenger; a writer that does not end exactly at that
 * size returns 0 and nothing is sent. A received friend text becomes an object in the parsed
 * message registry, reached by handle until Msg_ParserDelete. For acknowledgements,
 * AmicorMessageNumber digs the number out of a received message and SendAmicorMsgAck sends it
 * back.
 */
#include "msg/AmicorMessages.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgExportText.h"
#include "msg/SdkCore.h"
#include "msg/TripMsg.h"

namespace {

using msgwire::GetI32;
using msgwire::PutI32;

// A null position counts as no bytes left, so a string step that failed and one that ran out of
// room are caught by the same check.
uint32_t Left(const uint8_t* pos, const uint8_t* end) {
    return pos != nullptr && pos < end ? uint32_t(end - pos) : 0;
}

// Sends a block of the size filled by fill to destination; 0 without messenger or memory.
template <class Fill> int32_t SendFilled(uint32_t size, int32_t destination, Fill fill) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr || size == 0) return 0;
    auto* bytes = static_cast<uint8_t*>(AllocBlock(size, "AmicorMessage", true, false));
    if (bytes == nullptr) return 0;
    // The writer returns the bytes to send, with 0 meaning it failed. The block stays owned here
    // and is freed whether or not it was sent.
    const uint32_t n = fill(bytes, size);
    const int32_t result = n ? messenger->Send(bytes, n, destination) : 0;
    ProgramFree(bytes);
    return result;
}

// The cast also gives null for a handle that belongs to another kind of message, so callers need
// only one check.
FriendTextMessage* FriendTextOf(int32_t handle) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    return registry ? dynamic_cast<FriendTextMessage*>(registry->GetQueue(handle)) : nullptr;
}

} // namespace

// The fixed size already includes the count bytes of both texts and WireSize brings them again, so
// they are taken off once. The sum is kept in 64 bits so that it can't wrap below the limit; a
// message over the limit has size 0, which Write and SendFilled both refuse.
uint32_t FriendTextMessage::FriendWireSize() const {
    uint64_t size = kFriendTextFixedBytes - 2 * kMsgStringCountBytes + title.WireSize() + body.WireSize();
    for (uint32_t i = 0; i < buttons.Count(); ++i)
        size += 8 + buttons.GetAt(i)->text.WireSize();
    return size > kMsgMaxMessageBytes ? 0 : uint32_t(size);
}

uint32_t FriendTextMessage::Write(uint8_t* out, uint32_t capacity, int32_t destination, int32_t source) const {
    const uint32_t size = FriendWireSize();
    if (out == nullptr || size == 0 || capacity < size) return 0;
    // The end comes from the computed size and not from the capacity, so a larger buffer can't
    // hide a mismatch between the size and what is written.
    uint8_t* end = out + size;
    MsgHeader header(MSG_ID_FriendTextMessage, destination);
    header.source = source;
    header.ackByte = kAckWanted;
    header.Write(out);
    uint8_t* pos = MsgString::Write(title, out + kMsgHeaderBytes, end);
    pos = MsgString::Write(body, pos, end);
    if (Left(pos, end) < 8) return 0;
    PutI32(pos, reference);
    PutI32(pos + 4, secondNumber);
    // Landing exactly on the end proves that FriendWireSize and the writing agree. Change one of
    // them and the other must follow, or every send returns 0.
    return WriteButtons(pos + 8, end) == end ? size : 0;
}

int32_t FriendTextMessage::Send(int32_t destination, int32_t source) {
    return SendFilled(FriendWireSize(), destination, [&](uint8_t* out, uint32_t size) {
        return Write(out, size, destination, source);
    });
}

// Reports no failure: a message cut short leaves the fields read so far set and the later ones as
// they were. The buttons are cleared first, so none remain from an earlier read.
void FriendTextMessage::Read(const uint8_t* message, uint32_t length) {
    buttons.Clear();
    MsgHeader header;
    if (!header.Read(message, length) || header.id != MSG_ID_FriendTextMessage) return;
    source = header.source;
    destination = header.destination;
    const uint8_t* end = message + length;
    const uint8_t* pos = MsgString::Read(title, message + kMsgHeaderBytes, end);
    if (pos == nullptr) return;
    pos = MsgString::Read(body, pos, end);
    if (pos == nullptr || Left(pos, end) < 8) return;
    reference = GetI32(pos);
    secondNumber = GetI32(pos + 4);
    ReadButtons(pos + 8, end);
}

// The handle is returned even if the message could not be read, so having one does not prove the
// content good. The caller has to give it back with Msg_ParserDelete.
int32_t ParseFriendTextMessage(const uint8_t* message, uint32_t length) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry ? registry->CreateParser(MSG_ID_FriendTextMessage) : -1;
    if (FriendTextMessage* text = FriendTextOf(handle)) text->Read(message, length);
    return handle;
}

// Returns 0 and leaves the outputs alone if the handle is no friend text. The numbers' pointers
// may be null, and the button count is the bound for the index of FriendTextMessage_GetButton.
int32_t FriendTextMessage_GetHeader(int32_t handle, char* text1, uint32_t size1, char* text2, uint32_t size2,
                                    int32_t* buttons, int32_t* number, int32_t* source, int32_t* destination,
                                    int32_t* second) {
    const FriendTextMessage* text = FriendTextOf(handle);
    if (text == nullptr) return 0;
    MsgCopyTextOut(text->title, text1, size1);
    MsgCopyTextOut(text->body, text2, size2);
    if (buttons) *buttons = int32_t(text->buttons.Count());
    if (number) *number = text->reference;
    if (source) *source = text->source;
    if (destination) *destination = text->destination;
    if (second) *second = text->secondNumber;
    return 1;
}

int32_t FriendTextMessage_GetButton(int32_t handle, uint32_t index, char* out, uint32_t size, int32_t* first,
                                    int32_t* second) {
    const FriendTextMessage* text = FriendTextOf(handle);
    // The index is checked before GetAt, so a bad handle and an index past the last button end the
    // same way, with 0 and untouched outputs.
    const TextButton* button = text && index < text->buttons.Count() ? text->buttons.GetAt(index) : nullptr;
    if (button == nullptr) return 0;
    MsgCopyTextOut(button->text, out, size);
    if (first) *first = button->value;
    if (second) *second = button->tag;
    return 1;
}

uint32_t FriendInvitationSize(const FriendInvitation& invitation) {
    // As with the friend text, the count bytes of the three texts are in the fixed size and come
    // again with each WireSize.
    uint32_t size = kFriendInvitationFixedBytes - 3 * kMsgStringCountBytes;
    for (const MsgString& text : invitation.texts)
        size += text.WireSize();
    return size;
}

uint32_t WriteFriendInvitation(const FriendInvitation& invitation, uint8_t* out, uint32_t capacity) {
    const uint32_t size = FriendInvitationSize(invitation);
    if (out == nullptr || capacity < size) return 0;
    MsgHeader(MSG_ID_FriendInvitationOrigination).Write(out);
    // The kind is one byte at 16, the value takes bytes 17 to 20 and the texts start at 21. The
    // value is therefore not aligned, which is why it goes through PutI32.
    out[16] = invitation.kind;
    PutI32(out + 17, invitation.value);
    uint8_t* pos = out + 21;
    for (const MsgString& text : invitation.texts)
        pos = MsgString::Write(text, pos, out + size);
    return pos == out + size ? size : 0;
}

int32_t SendFriendInvitation(const FriendInvitation& invitation) {
    return SendFilled(FriendInvitationSize(invitation), -1, [&](uint8_t* out, uint32_t size) {
        return WriteFriendInvitation(invitation, out, size);
    });
}

// The third argument is ignored. The third text stays empty but is still written, since the layout
// has three.
int32_t SendFriendInvitationByName(const char* text1, const char* text2, int32_t, int32_t value) {
    FriendInvitation invitation;
    invitation.kind = kInvitationByName;
    invitation.value = value;
    SetTextField(invitation.texts[0], text1);
    SetTextField(invitation.texts[1], text2);
    return SendFriendInvitation(invitation);
}

// Returns 1 for any message that is not null, even an unreadable one; the caller recognises that
// case by empty texts and both numbers at -1.
int32_t ParseFriendInvitationExtension(const uint8_t* message, uint32_t length, char* text1, uint32_t size1,
                                       char* text2, uint32_t size2, int32_t* first, int32_t* second) {
    if (message == nullptr) return 0;
    MsgString texts[2];
    int32_t values[2] = {-1, -1};
    if (length >= kFriendInvitationExtensionFixedBytes && MsgId(message) == MSG_ID_FriendInvitationExtension) {
        const uint8_t* end = message + length;
        const uint8_t* pos = MsgString::Read(texts[0], message + 24, end);
        // All or nothing: the numbers are taken only once both texts have been read, and if the
        // second fails the first is emptied again.
        if (pos != nullptr && MsgString::Read(texts[1], pos, end) != nullptr) {
            values[0] = GetI32(message + 16);
            values[1] = GetI32(message + 20);
        } else {
            texts[0] = MsgString();
            texts[1] = MsgString();
        }
    }
    MsgCopyTextOut(texts[0], text1, size1);
    MsgCopyTextOut(texts[1], text2, size2);
    if (first) *first = values[0];
    if (second) *second = values[1];
    return 1;
}

// Gives -1 for a message that is null, shorter than a header or of a kind without a case here.
int32_t AmicorMessageNumber(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kMsgHeaderBytes) return -1;
    int32_t number = -1;
    switch (MsgId(message)) {
    case MSG_ID_Trip:
    case MSG_ID_FriendTrip: {
        int32_t flags = 0, source = 0, destination = 0, reference = -1;
        uint32_t id = 0;
        Trip_ExtractMessage(message, length, nullptr, 0, nullptr, 0, &flags, &source, &destination, &reference, &id,
                            TripExtractLists{});
        number = reference;
        break;
    }
    case MSG_ID_Text: {
        // The parser exists only for this lookup and must be deleted again, or each acknowledged
        // text would leave an entry behind.
        const int32_t handle = Msg_TextParse(message, length);
        Msg_TextGet(handle, nullptr, 0, nullptr, 0, &number, nullptr, nullptr, nullptr);
        Msg_ParserDelete(handle);
        break;
    }
    case MSG_ID_FriendInvitationExtension:
        // The number is the second one, from byte 20 of the message, and becomes -1 if the message
        // can't be read.
        ParseFriendInvitationExtension(message, length, nullptr, 0, nullptr, 0, nullptr, &number);
        break;
    case MSG_ID_FriendTextMessage: {
        const int32_t handle = ParseFriendTextMessage(message, length);
        if (const FriendTextMessage* text = FriendTextOf(handle)) number = text->reference;
        Msg_ParserDelete(handle);
        break;
    }
    default:
        break;
    }
    return number;
}

int32_t SendAmicorMsgAck(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kMsgHeaderBytes) return 0;
    // An acknowledgement goes out even when no number was found; it then carries -1.
    const int32_t number = AmicorMessageNumber(message, length);
    return SendFilled(kAmicorMsgAckBytes, -1, [number](uint8_t* out, uint32_t size) {
        // Zeroed first, so that bytes covered by neither the header nor the number go out as 0.
        std::memset(out, 0, size);
        MsgHeader(MSG_ID_AmicorMsgAck).Write(out);
        PutI32(out + 16, number);
        return size;
    });
}

// These are the same five kinds AmicorMessageNumber has cases for. A kind added only here would be
// acknowledged with -1.
bool AmicorAcknowledges(uint32_t id) {
    return id == MSG_ID_FriendInvitationExtension || id == MSG_ID_Trip || id == MSG_ID_Text ||
           id == MSG_ID_FriendTextMessage || id == MSG_ID_FriendTrip;
}
