// The messages the Live module exchanges with the live server, written and read field by field
// (little-endian, texts as MsgString). Both ends use them: the navigator's requests and readers of the
// answers, and the loopback server's readers of the requests and writers of the answers.
//
//   "Ask Num City Addresses" 0xF100040E: [16] i32 region, [20] u32 request number, [24] street line,
//                             then the place line (28 bytes and the two texts)
//   "Match Stops" 0xF100040F: [16] u32 request number, [20] i32 count n, [24] n records of 312 bytes
//   "Create POI List" 0xF1000A01: [16] i32 region, [20] u32 request number, [24] i32 x, [28] i32 y,
//                             [32] i32 distance, [36] 0, [37] u16 results held, [39] u16 page size,
//                             [41] u16 category count n, [43] n u16 categories, then the name filter
//                             (45 + 2n bytes and the text)
//   POI list answers 0xF1000A02 / 0xF1000A05: [16] u32 request number, [20] u16 total, [22] u16
//                             entries, [24] the entries one after another
//
// Every reader is given the message's length and refuses (false, or a null position) what would run
// past it; a count the bytes cannot hold is refused before anything is taken.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgHeader.h"
#include "LiveMsg/MsgString.h"
#include "dqorutil/CDynArray.h"

constexpr uint32_t MSG_ID_AskNumCityAddresses = 0xF100040E;
constexpr uint32_t MSG_ID_MatchStops = 0xF100040F;
constexpr uint32_t MSG_ID_CreatePoiList = 0xF1000A01;
constexpr uint32_t MSG_ID_PoiList = 0xF1000A02;
constexpr uint32_t MSG_ID_PoiListMore = 0xF1000A05;
constexpr uint32_t MSG_ID_ErrorResponse = 0xF10001FF;

constexpr uint32_t kCityAddressFixedBytes = 28;
constexpr uint32_t kMatchStopsHeadBytes = 24;
constexpr uint32_t kPoiListRequestFixedBytes = 45;
constexpr uint32_t kPoiListHeadBytes = 24;
constexpr uint16_t kPoiPageSize = 20;
// "Error Response": [16] i32 0, [20] i32 the server's code.
constexpr uint32_t kErrorResponseBytes = 24;
constexpr uint32_t kErrorCodeOffset = 20;
// Server error codes of a refused log-in.
constexpr int32_t kLiveErrorNoAccount = -1;
constexpr int32_t kLiveErrorWrongPassword = -9993;
constexpr int32_t kLiveErrorAnonymous = -9987;

// One address match of the server, as the address wizard turns it into a stop.
struct ServerAddressMatch {
    static constexpr uint32_t kBytes = 312;
    // Characters kept of each text (its field holds more on the wire).
    static constexpr uint32_t kAddressKept = 63;
    static constexpr uint32_t kCityKept = 31;
    static constexpr uint32_t kStateKept = 3;
    static constexpr uint32_t kCountyKept = 31;
    static constexpr uint32_t kPostcodeKept = 11;

    char address[128];
    char city[64];
    char state[8];
    char county[64];
    char postcode[24];
    int32_t longitude;
    int32_t latitude;
    int32_t version;
    int32_t gridId;
    int32_t linkId;
    int16_t percent;
    uint16_t padding;

    // The 312 bytes at at; texts are cut to their kept length and always end in a zero.
    void Read(const uint8_t* at);
    void Write(uint8_t* at) const;
};
static_assert(sizeof(ServerAddressMatch) == ServerAddressMatch::kBytes, "the wire record's size");

// The place line: city, state and postcode joined by "," (only the non-empty ones); the street line:
// house number, a space and the street (the space only between two non-empty parts).
CWideString LiveStreetLine(const char16_t* house, const char16_t* street);
CWideString LivePlaceLine(const char16_t* city, const char16_t* state, const char16_t* postcode);

struct CityAddressRequest {
    MsgHeader header{MSG_ID_AskNumCityAddresses};
    int32_t region = 0;
    uint32_t requestNumber = 0;
    MsgString street;
    MsgString place;

    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

// The head of a "Match Stops" answer; Read refuses a count above the records the message holds
// ((length - 24) / 312), so that no caller appends records that are not there.
struct MatchStopsHead {
    uint32_t requestNumber = 0;
    int32_t count = 0;
    bool Read(const uint8_t* message, uint32_t length);
};

struct PoiListRequest {
    MsgHeader header{MSG_ID_CreatePoiList};
    int32_t region = 0;
    uint32_t requestNumber = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t distance = 0;
    uint16_t held = 0;
    uint16_t pageSize = kPoiPageSize;
    CDynArray<uint16_t> categories{8};
    MsgString name;

    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

struct PoiListHead {
    uint32_t requestNumber = 0;
    uint16_t total = 0;
    uint16_t entries = 0;
    bool Read(const uint8_t* message, uint32_t length);
};

// One place of a POI list answer: distance in tenths of a mile, position in micro-degrees, its type.
struct PoiListEntry {
    static constexpr uint32_t kMinBytes = 20;
    uint32_t distance = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint16_t type = 0;
    MsgString name;
    MsgString address;
    MsgString phone;

    uint32_t WireSize() const;
    // The position after the entry; null when fewer than 20 bytes remain or a text runs past end.
    const uint8_t* Parse(const uint8_t* pos, const uint8_t* end);
    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
};
