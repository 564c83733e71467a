// The trip message family: "Trip", "Trip New" and "Friend Trip" share one layout, built and read
// through a TripMsg in a parsed-message registry slot; client programs hold its handle. The exports
// take and give 8-bit (UTF-8) text; the TripMsg keeps UTF-16.
//
// Wire form after the 16-byte header (ackByte 0 for "Trip New", 0xFF for the others): i32 tripFlags,
// i32 reference, MsgString title; for "Friend Trip" MsgString text, i32 entry count and per entry i32
// value, i32 tag, MsgString text; then the stops to the end of the message, each six MsgString (name,
// address, city, state, zip, county), i32 longitude, i32 latitude, and in "Trip New" directly after it
// MsgString grid letters, northing, easting and the 30-byte option block. No stop count is written.
//
// Readers are handed peer bytes: a message that ends inside a field, or whose counts run past its end,
// leaves the trip without stops or entries (a cut trip never reads as a shorter trip).
//
// Threads: the registry's lock covers the handle look-up; a TripMsg is used by one thread at a time.
#pragma once

#include <cstdint>

#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "msg/MsgRecords.h"
#include "msg/ParsedMessageRegistry.h"

constexpr uint32_t MSG_ID_Trip = 0xF1000206;
constexpr uint32_t MSG_ID_Eta = 0xF1000207;
constexpr uint32_t MSG_ID_TripNew = 0xF1000284;
constexpr uint32_t MSG_ID_FriendTrip = 0xF1000F14;

// The trip flags a new TripMsg starts with.
constexpr int32_t kTripDefaultFlags = 2;
// Bits of the trip flags that keep the stops of a "Trip" or "Friend Trip" from being extracted.
constexpr int32_t kTripFlagsNoStopsMask = 0xFF00;
// Header and head of an empty trip: 16 + flags 4 + reference 4 + the title's count 2.
constexpr uint32_t kTripEmptyBytes = 26;
// An entry's text as TripMsg::GetEntry and Trip_ExtractMessage give it: 318 bytes and the NUL.
constexpr uint32_t kTripEntryTextBytes = 319;
// The ETA message without its six texts.
constexpr uint32_t kEtaFixedBytes = 48;

struct TripEntry {
    int32_t value = 0;
    int32_t tag = 0;
    MsgString text;
};

// The letter-square grid reference of a stop.
struct StopGridRef {
    MsgString gridLetters, gridNorthing, gridEasting;
};

// The 20-byte grid text block: zero-filled 8-bit texts of at most 3, 7 and 7 bytes.
struct StopGridText {
    char letters[4];
    char northing[8];
    char easting[8];
};
static_assert(sizeof(StopGridText) == 20, "the grid text block is 20 bytes");

// option1 to option7 of a stop's option block (option5 widened); show is not part of it.
struct StopOptionValues {
    int32_t values[7];
};

struct TripMsg final : ParsedResult {
    static constexpr uint32_t kListGrowBy = 8;

    uint32_t id = MSG_ID_Trip;
    int32_t source = 0;
    int32_t destination = 0;
    int32_t tripFlags = kTripDefaultFlags;
    int32_t reference = 0;
    MsgString title;
    MsgString text;
    int32_t entryCount = 0;
    OwnedPtrArray<TripEntry> entries{kListGrowBy};
    // Stop i is (stops[i], gridRefs[i], options[i]); the three grow together.
    OwnedPtrArray<StopAddressBlock> stops{kListGrowBy};
    OwnedPtrArray<StopGridRef> gridRefs{kListGrowBy};
    OwnedPtrArray<StopOptionBlock> options{kListGrowBy};

    static bool IsTripId(uint32_t messageId);

    // The stop appended with its grid reference and option block (none for a stop read from "Trip" or
    // "Friend Trip"); nothing appended (false) when memory for any of them fails.
    bool AddStop(const StopAddressBlock& stop, const StopGridRef* grid, const StopOptionBlock* option);
    void ClearLists();
    uint32_t StopCount() const { return stops.Count(); }

    // Bytes of the message as written; above kMsgMaxMessageBytes it cannot be sent.
    uint64_t WireLength() const;
    // The whole message into out; the bytes written, or 0 when they do not fit. The Friend Trip's entry
    // count is stored back into entryCount.
    uint32_t Write(uint8_t* out, uint32_t capacity, int32_t headerDestination, int32_t headerSource);
    // Empties the lists, then reads the message: false when the header is missing or, for a trip id,
    // a field runs past length (the lists are then empty). Another id only sets id.
    bool Parse(const uint8_t* message, uint32_t length);

    // Appends an entry with tag -1; entryCount becomes the list size. False without memory.
    static bool AddEntry(TripMsg* trip, int32_t value, const char16_t* entryText);

    // Handle operations: 0 for a handle without a TripMsg and for indexes at or past the count.
    static int32_t GetHeader(int32_t handle, uint32_t* outId, int32_t* flags, int32_t* reference,
                             int32_t* stopCount, int32_t* outSource, int32_t* outDestination,
                             int32_t* outEntryCount, char* titleBuffer, uint32_t titleSize, char* textBuffer,
                             uint32_t textSize);
    static int32_t GetEntry(int32_t handle, uint32_t index, char* buffer319, int32_t* value, int32_t* tag);
    static int32_t GetStopRecord(int32_t handle, uint32_t index, StopRecord* record);
    // As GetStopRecord, and the grid texts, the option values and the record's Show from the stop's
    // option block (show 0 a waypoint, Show 0; else 1).
    static int32_t GetStopRecordEx(int32_t handle, uint32_t index, StopRecord* record, StopGridText* grid,
                                   StopOptionValues* optionValues);
};

// The TripMsg of a handle; null for any other.
TripMsg* TripMsgOf(int32_t handle);

// Texts of an address block into a StopRecord, each cut on a whole UTF-8 character to the field's
// capacity less one (Name 255, Address 63, City 31, State 3, Zip 11, County 31 bytes); coordinates
// copied. The record's other fields are left as they are.
void TripStopToRecord(const StopAddressBlock& stop, StopRecord* record);

// Out lists of Trip_ExtractMessage; each may be null.
struct TripExtractLists {
    OwnedPtrArray<StopRecord>* stops = nullptr;
    OwnedPtrArray<StopGridText>* gridTexts = nullptr;
    OwnedPtrArray<StopOptionValues>* optionValues = nullptr;
    OwnedPtrArray<CWideString>* entryTexts = nullptr;
    OwnedPtrArray<int32_t>* entryValues = nullptr;
};

// Decodes a received trip of any of the three ids: the header into the outputs; for "Trip" and
// "Friend Trip" without any of bits 8 to 15 the stops as StopRecords (and the entries when both entry
// lists are given); for "Trip New" with the three stop lists given, the records, grid texts and option
// values. 1 when every step succeeded; a cut message answers 0 with no stops.
int32_t Trip_ExtractMessage(const uint8_t* message, uint32_t length, char* titleBuffer, uint32_t titleSize,
                            char* textBuffer, uint32_t textSize, int32_t* flags, int32_t* outSource,
                            int32_t* outDestination, int32_t* reference, uint32_t* messageId,
                            const TripExtractLists& lists);

// "ETA" (0xF1000207) to -1: the destination's address block with empty zip and county, arrival date
// yyyymmdd, arrival minute of day, i16 0 and two bytes of 0. The send's result; 0 without memory.
int32_t SendEtaMessage(const char16_t* name, const char16_t* address, const char16_t* city,
                       const char16_t* state, int32_t latitude, int32_t longitude, int32_t arrivalDate,
                       int32_t arrivalMinute);

extern "C" {
int32_t Msg_TripLoad(int32_t flags, int32_t reference, uint32_t messageId);
int32_t Msg_TripAddStop(int32_t handle, const char* name, const char* address, const char* city,
                        const char* state, const char* zip, const char* county, int32_t latitude,
                        int32_t longitude, int32_t ignored, const char* gridNorthing, const char* gridEasting,
                        const char* gridLetters);
int32_t Msg_TripAddStopWithHouseNum(int32_t handle, const char* name, const char* houseNumber,
                                    const char* streetAddress, const char* city, const char* state,
                                    const char* zip, const char* county, int32_t latitude, int32_t longitude,
                                    int32_t ignored, const char* gridNorthing, const char* gridEasting,
                                    const char* gridLetters, int32_t show);
int32_t Msg_SendTrip(int32_t handle, int32_t dest, int32_t src);
int32_t Msg_TripParse(const uint8_t* message, uint32_t length, uint32_t registryId);
int32_t Msg_TripParseEx(int32_t handle, const uint8_t* message, uint32_t length);
int32_t Msg_TripGet(int32_t handle, int32_t* flags, int32_t* reference, int32_t* stopCount, int32_t* source,
                    int32_t* destination, char* title, uint32_t titleSize, int32_t reserved);
int32_t Msg_TripGetStopInfo(int32_t handle, uint32_t index, char* name, uint32_t nameSize, char* city,
                            uint32_t citySize, char* state, uint32_t stateSize, char* address,
                            uint32_t addressSize, char* zip, uint32_t zipSize, char* county,
                            uint32_t countySize, int32_t* latitude, int32_t* longitude);
int32_t Msg_TripGetStopWaypointInfo(int32_t handle, uint32_t index, char* name, uint32_t nameSize, char* city,
                                    uint32_t citySize, char* state, uint32_t stateSize, char* address,
                                    uint32_t addressSize, char* zip, uint32_t zipSize, char* county,
                                    uint32_t countySize, int32_t* latitude, int32_t* longitude,
                                    int32_t* show);
}
