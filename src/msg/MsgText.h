// Text messages with reply buttons, the "Response" that answers a text or a trip, the client's name,
// and three small messages other exports send: "NMEA", Generic Text Data and the Generic Data
// broadcast.
//
// "Text" (0xF1000502), 24 + title + body + per button (10 + its text): header (ackByte 0 while the
// messenger has a logged-in server connection, else 0xFF), title, body, i32 reference, then per button
// i32 value, i32 tag, text, up to the end of the message. A text from a peer keeps what was whole before
// a cut; a cut button is dropped with what follows.
//
// "Response" (0xF1000107), 28: [16] answered id, [20] reference, [24] code; ackByte 0xFF.
// "NMEA" (0xF1000208), 18 + the sentence's count. Generic Text Data (0xF1000122), 36 + n: [16] n + 16,
// [20] data id, [24] value, [28] extra, [32] n, [36] the data.
#pragma once

#include <cstdint>

#include "dqorutil/OwnedPtrArray.h"
#include "msg/ParsedMessageRegistry.h"

constexpr uint32_t MSG_ID_Text = 0xF1000502;
constexpr uint32_t MSG_ID_Response = 0xF1000107;
constexpr uint32_t MSG_ID_GenericTextData = 0xF1000122;

constexpr uint32_t kTextFixedBytes = 24;
constexpr uint32_t kTextButtonFixedBytes = 10;
constexpr uint32_t kResponseBytes = 28;
constexpr uint32_t kNmeaFixedBytes = 18;
constexpr uint32_t kGenericTextDataPrefixBytes = 36;
// The button text buffer TextMsg::GetButton fills: 1022 characters and the terminator.
constexpr uint32_t kTextButtonBufferBytes = 1023;
constexpr uint32_t kTextButtonsGrowBy = 5;

struct TextButton {
    int32_t value = 0;
    int32_t tag = 0;
    MsgString text;
};

// The object under a text handle (the registry's kind for 0xF1000502).
class TextMsg : public ParsedResult {
public:
    int32_t source = 0;
    int32_t destination = 0;
    MsgString title;
    MsgString body;
    int32_t reference = 0;
    OwnedPtrArray<TextButton> buttons{kTextButtonsGrowBy};

    // Header source src, destination dest; 0 for an empty body, without memory or messenger.
    virtual int32_t Send(int32_t dest, int32_t src);
    // Empties the buttons; only a message of 0xF1000502 is read further.
    virtual void Read(const uint8_t* message, uint32_t length);

    uint32_t WireSize() const;
    // 1, or 0 with nothing appended.
    int32_t AddButton(int32_t value, const char* text, int32_t tag);
    // UTF-16 text, tag -1.
    int32_t AddButton(int32_t value, const char16_t* text);
    // The button's text into a buffer of at most 1023 bytes (a smaller size is honoured); 1, or 0 for a
    // handle without text or an index at or above the count.
    static int32_t GetButton(int32_t handle, uint32_t index, char* buffer, uint32_t size, int32_t* value,
                             int32_t* tag);

protected:
    // The buttons from pos to end appended while whole (a cut one ends them).
    void ReadButtons(const uint8_t* pos, const uint8_t* end);
    // The buttons written from pos; the position after them, null when they do not fit before end.
    uint8_t* WriteButtons(uint8_t* pos, uint8_t* end) const;
};

// "NMEA": one sentence.
struct NmeaMsg {
    MsgString sentence;
    int32_t Send(int32_t dest, int32_t src) const;
};

// Generic Text Data as Msg_SendGenericTextData fills it; the data block is the record's own.
struct GenericTextDataMsg {
    MsgHeader header{MSG_ID_GenericTextData};
    int32_t dataId = 0;
    int32_t value = 0;
    int32_t extra = 0;
    uint8_t* data = nullptr;
    uint32_t dataLength = 0;

    GenericTextDataMsg() = default;
    // Copies the data when given with a length above 0; without memory the record has none.
    GenericTextDataMsg(int32_t id, int32_t valueField, const uint8_t* bytes, int32_t length,
                       int32_t extraField, bool ackWanted);
    ~GenericTextDataMsg();
    GenericTextDataMsg(const GenericTextDataMsg&) = delete;
    GenericTextDataMsg& operator=(const GenericTextDataMsg&) = delete;
    // Sends with the record's ackByte, then frees the data and sets its length to 0.
    int32_t Send(int32_t dest);
};

// "Response" to destination, or queued on the connection with that id (its id the source) while the
// messenger holds it; 0 without a messenger.
int32_t SendResponse(uint32_t answeredId, int32_t reference, int32_t code, int32_t destination,
                     int32_t connectionId);
// "Generic Data" {dataId, 0, 0} to -1 with ackByte 0xFF.
int32_t SendGenericDataBroadcast(int32_t dataId);

extern "C" {
int32_t Msg_SetSDKClientName(const char* name, int32_t dest, int32_t src);
int32_t Msg_TextLoad(const char* title, const char* body, int32_t reference);
int32_t Msg_TextAddButton(int32_t handle, int32_t value, const char* text, int32_t tag);
int32_t Msg_SendText(int32_t handle, int32_t dest, int32_t src);
int32_t Msg_TextParse(const uint8_t* message, uint32_t length);
int32_t Msg_TextGet(int32_t handle, char* title, uint16_t titleSize, char* body, uint16_t bodySize,
                    int32_t* reference, int32_t* buttonCount, int32_t* source, int32_t* destination);
// The queued "Response" is at least 28 bytes long (the receive side drops shorter ones); 0 for null.
int32_t Msg_ResponseGet(const uint8_t* message, uint32_t* answeredId, int32_t* reference, int32_t* code);
}
