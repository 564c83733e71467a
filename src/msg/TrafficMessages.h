// Traffic between the navigator and a traffic server: the requests "TrafficReq" (a list of 8-byte
// reference points) and "TrafficRadius" (a centre and a radius), both built in result objects of the
// parsed-message registry, and the decoder of the answer "Traffic" (items one after another to the end
// of the message, each with its text, values, direction and the points it covers). "No Traffic" has no
// body.
//
//   "TrafficReq": [16] u32 count n, [20] n x {i32 first, i32 second}, [20 + 8n] MsgString client text
//                 (22 + 8n bytes and the text); byte 12 is 0, byte 13 the request flag 4 when asked
//   "TrafficRadius": [16] i32, [20] i32, [24] i32, [28] MsgString client text (30 bytes and the text)
//   one "Traffic" item: MsgString text (never empty), i32 value 1, i32 value 2, i32 value 3, u8 kind,
//                 u32 link count m, i32 value 4, i32 value 5, m x {i32 first, i32 second}
//
// Every count a server sends is outside input: an item is taken only while it lies wholly before the end
// of the message, and the first one that does not (or has an empty text) ends the decoding with the
// items before it kept.
//
// Threads: a result object is used by one thread at a time (the registry's rule).
#pragma once

#include <cstdint>

#include "LiveMsg/MsgHeader.h"
#include "LiveMsg/MsgString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "msg/ParsedMessageRegistry.h"

constexpr uint32_t MSG_ID_Traffic = 0xF1000702;
constexpr uint32_t MSG_ID_TrafficReq = 0xF1000703;
constexpr uint32_t MSG_ID_NoTraffic = 0xF1000705;

// Header byte 13 of a request that asks for the request flag.
constexpr uint8_t kTrafficRequestFlag = 4;
constexpr uint32_t kTrafficRequestFixedBytes = 22;
constexpr uint32_t kTrafficRadiusFixedBytes = 30;
constexpr uint32_t kTrafficLinkBytes = 8;
// What follows an item's text before its links: three values, the kind, the link count, two values.
constexpr uint32_t kTrafficItemFieldBytes = 25;
// The client text a request carries is cut to this many characters.
constexpr uint32_t kTrafficClientTextChars = 29;

// One reference point or link of a request or an item: its two 32-bit words in wire order.
struct TrafficLinkRef {
    int32_t first = 0;
    int32_t second = 0;
};

// The result object of "TrafficReq": what is being asked for.
struct TrafficRequest final : ParsedResult {
    int32_t linkCount = 0; // kept equal to the list's count
    OwnedPtrArray<TrafficLinkRef> links{kRowListGrowBy};
    MsgString text;

    uint32_t WireSize() const;
    // The message with the request flag when flag is set; the size written, 0 when it does not fit.
    uint32_t Write(uint8_t* out, uint32_t capacity, bool flag) const;
    // A received request (the server's side): false when the links or the text run past the end.
    bool Read(const uint8_t* message, uint32_t length);
};

// One decoded item of "Traffic".
struct TrafficItem {
    int32_t value1 = 0;
    int32_t value2 = 0; // the TMC event code
    int32_t value3 = 0;
    MsgString text;
    uint8_t kind = 0; // the direction: 'N', 'S', 'E', 'W', or 'A' for both
    uint32_t linkCount = 0;
    int32_t value4 = 0;
    int32_t value5 = 0;
    OwnedPtrArray<TrafficLinkRef> links{kRowListGrowBy};

    TrafficItem() = default;
    TrafficItem(const TrafficItem&) = delete;
    TrafficItem& operator=(const TrafficItem&) = delete;

    // Reads the item at pos; the position after its links, or null (the item partly filled) for an
    // empty text, fewer than 25 bytes after the text, or links past end.
    const uint8_t* Parse(const uint8_t* pos, const uint8_t* end);
    // The server's side: the item with links, linkCount set from them; null when it does not fit.
    uint32_t WireSize() const;
    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
};

// The result object of "Traffic": the sender and the items in message order.
struct TrafficResult final : ParsedResult {
    int32_t source = 0;
    OwnedPtrArray<TrafficItem> items{kRowListGrowBy};
};

// What Traffic_GetItem copies out of an item.
struct TrafficItemInfo {
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t value4 = 0;
    int32_t value5 = 0;
    uint8_t kind = 0;
    uint32_t linkCount = 0;
    CWideString text;
};

// A "TrafficReq" object in the registry, empty, with no client text: the handle, or -1 when the slot
// has no object.
int32_t CreateTrafficRequest();
// Appends {first, second} to the request of the handle; 1, or 0 for a handle without such an object.
int32_t TrafficRequest_AddLink(int32_t handle, int32_t second, int32_t first);
// Sends the request to destination -1 with the request flag when asked; the send's result, 0 without a
// messenger, a request or memory.
int32_t SendTrafficRequest(const TrafficRequest* request, int32_t reserved, bool flag);
// A "TrafficRadius" of the three values made, sent to destination -1 with the request flag and its
// handle deleted; the send's result (0 when the registry slot has no object).
int32_t SendTrafficRadius(int32_t first, int32_t second, int32_t third, int32_t reserved);
// The serialised "TrafficRadius" of an object; the size written, 0 when it does not fit.
uint32_t WriteTrafficRadius(const TrafficRadiusResult& radius, uint8_t* out, uint32_t capacity);

// For a "Traffic" message: the header's source kept and the items appended until the end or the first
// that fails; any other id (or no message) leaves the object unchanged. The number of items appended.
uint32_t ParseTrafficMessage(TrafficResult* result, const uint8_t* message, uint32_t length);
// Item i copied out; 1, or 0 (out unchanged) when there is no such item.
int32_t Traffic_GetItem(const TrafficResult* result, uint32_t index, TrafficItemInfo* out);
// Link j of item i of the handle's "Traffic" object; 1, or 0 (outputs unchanged) without the object,
// the item or the link.
int32_t Traffic_GetLink(int32_t handle, uint32_t item, uint32_t link, int32_t* second, int32_t* first);
