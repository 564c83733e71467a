// The friends service's messages for the user on the navigator's side: the friend text with its
// buttons (sent and received), the invitation a user sends by name and the extension the invitee
// receives, and the acknowledgement the navigator returns for every received text, trip, friend text
// and invitation.
//
//   "Friend2Friend Text Message" 0xF1000F0E, 28 + both texts + per button (10 + its text): header
//       (byte 12 0xFF when sent), text 1, text 2, i32 message number, i32 second number, then per
//       button i32 first value, i32 second value, text, up to the end of the message
//   "Friend Invitation Origination" 0xF1000F09, 27 + the three texts: [16] u8 kind, [17] i32 value
//       (unaligned), [21] three texts
//   "Friend Invitation Extension" 0xF1000F0A: [16] i32 value, [20] i32 message number, [24] two texts
//   "Amicor Msg Ack" 0xF1000F15, 20: [16] i32 the acknowledged message's number (-1 none)
//
// Every field a peer sends is outside input: a button or text that does not lie wholly before the end
// is not read (the whole ones before it are kept), and each getter is given the size of the buffer it
// fills.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgString.h"
#include "msg/MsgText.h"

constexpr uint32_t MSG_ID_FriendInvitationOrigination = 0xF1000F09;
constexpr uint32_t MSG_ID_FriendInvitationExtension = 0xF1000F0A;
constexpr uint32_t MSG_ID_FriendInvitationResponse = 0xF1000F0B;
constexpr uint32_t MSG_ID_FriendTextMessage = 0xF1000F0E;
constexpr uint32_t MSG_ID_AmicorMsgAck = 0xF1000F15;

constexpr uint32_t kFriendTextFixedBytes = 28;
constexpr uint32_t kFriendInvitationFixedBytes = 27;
constexpr uint32_t kFriendInvitationExtensionFixedBytes = 28;
constexpr uint32_t kAmicorMsgAckBytes = 20;
// The invitation kind the add-friend screen sends.
constexpr uint8_t kInvitationByName = 1;

// The result object of "Friend2Friend Text Message": a text message whose buttons carry two values, and
// a second number (-1 until one is read).
class FriendTextMessage final : public TextMsg {
public:
    int32_t secondNumber = -1;

    // Byte 12 of the header is always 0xFF: the sending connection numbers the message and keeps it
    // until it is acknowledged. The send's result; 0 without memory or messenger.
    int32_t Send(int32_t destination, int32_t source) override;
    // Empties the buttons; only a message of 0xF1000F0E is read further.
    void Read(const uint8_t* message, uint32_t length) override;
    uint32_t FriendWireSize() const;
    // The message into out (at least FriendWireSize bytes); the size written, 0 when it does not fit.
    uint32_t Write(uint8_t* out, uint32_t capacity, int32_t destination, int32_t source) const;
};

// The message parsed into a new registry object; the handle (the caller deletes it), -1 without one.
int32_t ParseFriendTextMessage(const uint8_t* message, uint32_t length);
// Each given buffer cleared over its size and given at most size - 1 bytes of the 8-bit text; the
// counts and numbers. 1, or 0 (outputs unchanged) for a handle without such an object.
int32_t FriendTextMessage_GetHeader(int32_t handle, char* text1, uint32_t size1, char* text2, uint32_t size2,
                                    int32_t* buttons, int32_t* number, int32_t* source, int32_t* destination,
                                    int32_t* second);
// Button index's text (as above) and values; 1, or 0 (outputs unchanged) past the buttons or without
// such an object.
int32_t FriendTextMessage_GetButton(int32_t handle, uint32_t index, char* text, uint32_t size, int32_t* first,
                                    int32_t* second);

struct FriendInvitation {
    uint8_t kind = kInvitationByName;
    int32_t value = 0;
    MsgString texts[3];
};
uint32_t FriendInvitationSize(const FriendInvitation& invitation);
// The message into out (at least its size); the size written.
uint32_t WriteFriendInvitation(const FriendInvitation& invitation, uint8_t* out, uint32_t capacity);
// Sent to destination -1; the send's result, 0 without messenger or memory.
int32_t SendFriendInvitation(const FriendInvitation& invitation);
// Kind 1, the value, text 1 (the invitee's name), text 2 (the inviter's words) and an empty third.
int32_t SendFriendInvitationByName(const char* text1, const char* text2, int32_t unused, int32_t value);
// For a whole "Friend Invitation Extension": its values and texts (buffers as above); for any other id
// or a cut one -1, -1 and empty texts. 1, or 0 for no message.
int32_t ParseFriendInvitationExtension(const uint8_t* message, uint32_t length, char* text1, uint32_t size1,
                                       char* text2, uint32_t size2, int32_t* first, int32_t* second);

// The number of a received message as its acknowledgement carries it: the trip's reference of "Trip"
// and "Friend Trip", the text's of "Text", the extension's second value, the friend text's number; -1
// for any other id or a message that does not read.
int32_t AmicorMessageNumber(const uint8_t* message, uint32_t length);
// "Amicor Msg Ack" with that number to destination -1; 0 for no message or fewer than 16 bytes.
int32_t SendAmicorMsgAck(const uint8_t* message, uint32_t length);
// Whether a queued message of the id is acknowledged before it is announced.
bool AmicorAcknowledges(uint32_t id);
