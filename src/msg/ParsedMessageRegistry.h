// The parsed-message registry: the result objects that received SDK messages are decoded into (and
// messages being built are assembled in), each in a slot whose index is the handle a client holds.
// Slots follow the slot array's rule: appended while the storage has room, then the first empty slot
// from the remembered position, then from the start; only a full array grows, by 10.
//
// Each message family adds the kind of its id (RegisterParsedKind) when it lands; an id without a kind
// gets a slot without object. The kinds made here: "NMEA", "Tracking Numbers Request", "Tracking
// Number Response", "Friend States Response", "Friend List Response", "TrafficRadius", "TrafficReq" and
// "Traffic".
//
// Threads: the registry lock covers adding, finding and emptying slots; a result object is used by one
// thread at a time and destroyed after the lock is left.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgHeader.h"
#include "LiveMsg/MsgString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/SlotArray.h"

constexpr uint32_t MSG_ID_Nmea = 0xF1000208;
constexpr uint32_t MSG_ID_TrafficRadius = 0xF1000704;
constexpr uint32_t MSG_ID_TrackingNumbersRequest = 0xF1000901;
constexpr uint32_t MSG_ID_TrackingNumberResponse = 0xF1000902;
constexpr uint32_t MSG_ID_FriendStatesResponse = 0xF1000F06;

constexpr uint32_t kRegistryGrowBy = 10;
constexpr uint32_t kRowListGrowBy = 8;
constexpr uint32_t kRecordBytes = 40;

// A result object; the registry destroys it through its destructor.
class ParsedResult {
public:
    virtual ~ParsedResult() = default;
};

struct NmeaResult final : ParsedResult {
    int32_t value1 = 0;
    int32_t value2 = 0;
    MsgString text;
};

struct TrackingNumbersRequestResult final : ParsedResult {
    MsgString text;
    int32_t value = 0;
};

struct TrackingNumberRow {
    MsgString texts[4];
};

struct TrackingNumberResponseResult final : ParsedResult {
    int32_t value1 = 0;
    int32_t value2 = 0;
    OwnedPtrArray<TrackingNumberRow> rows{kRowListGrowBy};
};

// A 40-byte record without texts.
struct PlainRecord {
    uint8_t bytes[kRecordBytes] = {};
};

// An owning list of 40-byte records.
struct RecordList final : ParsedResult {
    OwnedPtrArray<PlainRecord> rows{kRowListGrowBy};
    // A new copy appended (the caller's record itself when the list does not own its rows); the new
    // count, or CPtrArray::kFailed with nothing appended.
    static uint32_t AddCopy(OwnedPtrArray<PlainRecord>& list, PlainRecord* record);
};

// A list of 32-bit values.
struct ValueList {
    static uint32_t AddCopy(OwnedPtrArray<int32_t>& list, int32_t* value);
};

struct TrafficRadiusResult final : ParsedResult {
    MsgHeader header{MSG_ID_TrafficRadius};
    int32_t values[3] = {};
    MsgString text;
};

// A row of "Friend List Response". On the wire: friend id, relation flags, presence flags, latitude,
// longitude, expiry date, expiry time (32-bit each), then the account name and the alias.
struct FriendRow {
    int32_t friendId = -1;
    int32_t relationFlags = 0;
    int32_t presenceFlags = 0;
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t expiryDate = -1;
    int32_t expiryTime = -1;
    MsgString accountName;
    MsgString alias;
    // The seven values and both texts (shared, not duplicated).
    static void Copy(FriendRow& destination, const FriendRow& source);
    // Reads one row at the position; the position after it, or null (row unchanged or partly filled)
    // when the row does not lie wholly before end.
    static const uint8_t* Read(FriendRow& row, const uint8_t* position, const uint8_t* end);
};

struct ParsedMessage {
    ParsedMessage() = default;
    ~ParsedMessage();
    ParsedMessage(const ParsedMessage&) = delete;
    ParsedMessage& operator=(const ParsedMessage&) = delete;
    uint32_t id = 0;
    ParsedResult* object = nullptr; // owned; may be none
};

// Makes the empty result object of a kind; null without memory.
using ParsedKindMaker = ParsedResult* (*)();

// Adds or replaces the kind of an id (families register theirs as they land); false when the table is
// full.
bool RegisterParsedKind(uint32_t id, ParsedKindMaker make);

class ParsedMessageRegistry {
public:
    ParsedMessageRegistry() = default;
    ~ParsedMessageRegistry();
    ParsedMessageRegistry(const ParsedMessageRegistry&) = delete;
    ParsedMessageRegistry& operator=(const ParsedMessageRegistry&) = delete;

    // A slot with a new empty object of the id's kind; the handle, or -1 without memory.
    int32_t CreateParser(uint32_t id);
    // The object of the slot; null for any handle without one.
    ParsedResult* GetQueue(int32_t handle);
    // The id the slot was made for; 0 for an empty or absent slot.
    uint32_t IdOf(int32_t handle);
    // Empties the slot, then destroys its object; any integer accepted.
    void Delete(int32_t handle);
    uint32_t Count();

private:
    SlotArray<ParsedMessage> m_slots{kRegistryGrowBy};
};

void DestroyParsedObject(ParsedMessage* slot);

// The SDK core's registry; without one the fatal "Critical Error" / "Out of Memory!" box ends the
// program.
ParsedMessageRegistry* GetParsedMessageRegistry();

extern "C" {
// Ends a handle; a handle outside the registry or of an empty slot does nothing.
void Msg_ParserDelete(int32_t handle);
}
