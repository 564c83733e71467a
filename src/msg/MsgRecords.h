// The SDK message records: the in-memory record an export or a sender fills, and its wire form.
// Numbers are little-endian at the offsets given; gap bytes are written as 0; texts are MsgString.
// Coordinates travel as millionths of a degree (truncated toward zero), speeds and headings as
// unsigned tenths (truncated). A record constructor builds the header {id, -1, -1, ackByte 0, flags 0}.
//
// Whole messages: Write (out, capacity) answers the bytes written, 0 when they do not fit; Read
// (message, length) answers false and leaves the record unchanged when a field would lie past length.
// Blocks inside messages: Write (pos, end) and Read (pos, end) answer the position after the block,
// null when it does not fit or runs past end.
#pragma once

#include <cstdint>

#include "LiveMsg/MsgHeader.h"
#include "LiveMsg/MsgString.h"

struct StopRecord;

constexpr uint32_t MSG_ID_Position = 0xF1000201;
constexpr uint32_t MSG_ID_PositionReport = 0xF1000280;
constexpr uint32_t MSG_ID_Panic = 0xF1000283;
constexpr uint32_t MSG_ID_RoutingProfile = 0xF1000285;
constexpr uint32_t MSG_ID_TruckRoutingProfile = 0xF100028B;
constexpr uint32_t MSG_ID_TruckRoutingProfileEx = 0xF1000213;
constexpr uint32_t MSG_ID_CurrentLocation = 0xF100028A;
constexpr uint32_t MSG_ID_AddressSearch = 0xF1000E00;
constexpr uint32_t MSG_ID_CustomInfobar = 0xF1000805;
constexpr uint32_t MSG_ID_GuidanceMap = 0xF100030D;
// The second id a guidance map is read under.
constexpr uint32_t MSG_ID_GuidanceMapAlt = 0xF100031D;
constexpr uint32_t MSG_ID_TurnInstructions = 0xF100030E;
constexpr uint32_t MSG_ID_CountryBorder = 0xF100012C;
constexpr uint32_t MSG_ID_TmcMessage = 0xF100012D;
constexpr uint32_t MSG_ID_TmcCollision = 0xF100012E;
constexpr uint32_t MSG_ID_ReverseGeocode = 0xF1000210;
constexpr uint32_t MSG_ID_VersionInfo = 0xF1000130;

// Degrees to millionths, speeds and headings to tenths; out-of-range values and NaN are clamped so
// that no caller's double makes an undefined conversion.
int32_t MsgMicroDegrees(double degrees);
uint16_t MsgTenths(double value);

// "Position", 40 bytes: [16] i32 longitude, [20] i32 latitude, [24] u16 speed, [26] u16 heading,
// [28] i32 value1, [32] i32 value2, [36] u16 0, 2 gap bytes.
struct PositionMsg {
    static constexpr uint32_t kBytes = 40;
    MsgHeader header{MSG_ID_Position};
    int32_t longitude = 0;
    int32_t latitude = 0;
    uint16_t speed = 0;
    uint16_t heading = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    uint16_t reserved2 = 0;

    PositionMsg() = default;
    PositionMsg(double longitudeDeg, double latitudeDeg, double speedValue, double headingDeg, int32_t v1,
                int32_t v2);
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

// "Panic" and the position report, 52 bytes: [16] i32 longitude, [20] i32 latitude, [24] u16 speed,
// [26] u16 heading, [28] i32 value1 to [44] i32 value5, [48] i16 value6, [50] i16 value7.
struct PositionReportMsg {
    static constexpr uint32_t kBytes = 52;
    MsgHeader header{MSG_ID_PositionReport};
    int32_t longitude = 0;
    int32_t latitude = 0;
    uint16_t speed = 0;
    uint16_t heading = 0;
    int32_t value1 = 0, value2 = 0, value3 = 0, value4 = 0, value5 = 0;
    int16_t value6 = 0, value7 = 0;

    PositionReportMsg() = default;
    // Latitude first: it goes to offset 20, the longitude to 16.
    PositionReportMsg(uint32_t id, double latitudeDeg, double longitudeDeg, double speedValue,
                      double headingDeg, int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5,
                      int16_t v6, int16_t v7);
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

// Sent with ackByte 0xFF.
struct PanicMsg : PositionReportMsg {
    PanicMsg(double latitudeDeg, double longitudeDeg, double speedValue, double headingDeg, int32_t v1,
             int32_t v2, int32_t v3, int32_t v4, int32_t v5, int16_t v6, int16_t v7);
};

// "Routing Profile", 84 bytes: [16] i32 values 1-4, [32] i16 value 5, [34] i16 value 6, [36] i32 values
// 7-18. values[i] is value i + 1.
struct RoutingProfileMsg {
    static constexpr uint32_t kBytes = 84;
    static constexpr uint32_t kValues = 18;
    MsgHeader header{MSG_ID_RoutingProfile};
    int32_t values[kValues] = {};

    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

// "Truck Routing Profile" (Ex), 116 bytes: [16] i32 values 1-5, [36] i16 values 6-9, [44] i32 values
// 10-27. The 104-byte form carries values 1 to 24; Read takes either and leaves the rest 0.
struct TruckRoutingProfileMsg {
    static constexpr uint32_t kBytes = 116;
    static constexpr uint32_t kShortBytes = 104;
    static constexpr uint32_t kValues = 27;
    MsgHeader header{MSG_ID_TruckRoutingProfile};
    int32_t values[kValues] = {};

    TruckRoutingProfileMsg() = default;
    explicit TruckRoutingProfileMsg(const int32_t (&all)[kValues]);
    // length 104 or 116.
    uint32_t Write(uint8_t* out, uint32_t capacity, uint32_t length = kBytes) const;
    bool Read(const uint8_t* message, uint32_t length);
};

// In memory only here; its wire form belongs to the senders of "Current Location".
struct CurrentLocationMsg {
    int32_t word1 = 0;
    int32_t word2 = 0;
    MsgHeader header{MSG_ID_CurrentLocation};
    int32_t values[4] = {};
    int16_t shortValues[3] = {};
    int32_t lastValue = 0;
    MsgString texts[4];

    CurrentLocationMsg(const char* text1, const char* text2, const char* text3, const char* text4);
    static constexpr uint32_t kFixedBytes = 52;
    // Header, 28 bytes of numbers (the values, all 0 as the navigator sends them), the four texts; to
    // destination -1 through the SDK core's messenger: the send's result, 0 without memory.
    int32_t Send() const;
};

// In memory only here; the address-search senders and readers write and read it.
struct AddressSearchMsg {
    MsgHeader header{MSG_ID_AddressSearch};
    int32_t searchKind = 0;
    int32_t callerValue = 0;
    int32_t values[6] = {};
    MsgString texts[5];

    AddressSearchMsg(int32_t kind, const int32_t (&sixValues)[6], const char* const (&fiveTexts)[5],
                     int32_t caller);
};

// Six MsgString (name, address, city, state, zip, county), then i32 longitude, i32 latitude.
struct StopAddressBlock {
    MsgString name, address, city, state, zip, county;
    int32_t longitude = 0;
    int32_t latitude = 0;

    uint32_t WireSize() const;
    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
    const uint8_t* Read(const uint8_t* pos, const uint8_t* end);
    // One block at pos into the record's six texts (cut as TripStopToRecord cuts them, TripMsg.h);
    // Longitude and Latitude become 0. Null, record unchanged, when the block runs past end.
    static const uint8_t* ReadStopRecord(const uint8_t* pos, const uint8_t* end, StopRecord* record);
};

// 30 bytes: i32 option1-4, i16 option5, i32 option6, option7, show.
struct StopOptionBlock {
    static constexpr uint32_t kBytes = 30;
    int32_t option1 = 0, option2 = 0, option3 = 0, option4 = 0;
    int16_t option5 = 0;
    int32_t option6 = 0, option7 = 0, show = 0;

    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
    const uint8_t* Read(const uint8_t* pos, const uint8_t* end);
};

struct StopGridText;

// "Zoom to Stop": header, the address block, the grid letters, northing and easting; the option block
// stays in memory (MsgMapRequests.h sends and reads it).
struct ZoomToStopMsg {
    int32_t source = -1;
    int32_t destination = -1;
    StopAddressBlock stop;
    MsgString gridLetters, gridNorthing, gridEasting;
    StopOptionBlock options{-1, -1, 0, 0, 0, 0, 0, 1};

    // The stop's texts (cut as TripStopToRecord cuts them) and coordinates, and the grid texts (3, 7, 7
    // bytes). Another id, or a message whose fields run past length: the empty stop (texts empty,
    // coordinates 0) and empty grid texts. 1.
    static int32_t Read(const uint8_t* message, uint32_t length, StopRecord* record, StopGridText* grid);
};

// Four MsgString after the header of "Custom Infobar".
struct CustomInfobarRecord {
    MsgString text1, text2, text3, text4;

    uint32_t WireSize() const;
    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
    const uint8_t* Read(const uint8_t* pos, const uint8_t* end);
};

// "Turn Instructions", 46 + the texts: header, five MsgString, i16 value1-5, ten bytes of 0.
struct TurnInstructionsMsg {
    static constexpr uint32_t kFixedBytes = 46;
    MsgHeader header{MSG_ID_TurnInstructions};
    MsgString text1, text2, text3, text4, text5;
    int16_t value1 = 0, value2 = 0, value3 = 0, value4 = 0, value5 = 0;

    TurnInstructionsMsg() = default;
    TurnInstructionsMsg(const char16_t* t1, const char16_t* t2, const char16_t* t3, const char16_t* t4,
                        const char16_t* t5, int16_t v1, int16_t v2, int16_t v3, int16_t v4, int16_t v5);
    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    // Another id, or fields past length: unchanged, false. The ten closing bytes are not required.
    bool Read(const uint8_t* message, uint32_t length);
};

// "Guidance Map", 20 + the image: header, [16] i32 image size, [20] the image.
class GuidanceMapMsg {
public:
    static constexpr uint32_t kPrefixBytes = 20;
    MsgHeader header{MSG_ID_GuidanceMap};

    GuidanceMapMsg() = default;
    // Copies the image; no copy (size 0) for a null image, a negative size or no memory.
    GuidanceMapMsg(const uint8_t* image, int32_t size);
    ~GuidanceMapMsg();
    GuidanceMapMsg(const GuidanceMapMsg&) = delete;
    GuidanceMapMsg& operator=(const GuidanceMapMsg&) = delete;

    const uint8_t* Image() const { return m_image; }
    int32_t ImageSize() const { return m_size; }
    uint32_t WireSize() const { return kPrefixBytes + uint32_t(m_size); }
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    // Drops the image held, then takes the message's (id 0xF100030D or 0xF100031D, a size that lies
    // within the message); false and no image otherwise.
    bool Read(const uint8_t* message, uint32_t length);

private:
    void Drop();
    uint8_t* m_image = nullptr;
    int32_t m_size = 0;
};

// The country-border message, 26 + the texts: header (id 0xF100012C written), five MsgString.
struct CountryBorderMsg {
    MsgHeader header{0};
    MsgString country, message, driving, units, currency;

    CountryBorderMsg() = default;
    CountryBorderMsg(const char* countryText, const char* messageText, const char* drivingText,
                     const char* unitsText, const char* currencyText);
    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

// "TMC Message" / "TMC Collision", 32 + the texts: [16] i32 messageId, [20] i32 change, [24] i32
// category, then roadText and locationText.
struct TmcMsg {
    MsgHeader header{MSG_ID_TmcMessage};
    int32_t messageId = 0;
    int32_t change = 0;
    int32_t category = 0;
    MsgString roadText, locationText;

    TmcMsg() = default;
    TmcMsg(uint32_t id, int32_t tmcId, int32_t changeKind, int32_t categoryValue, const char* road,
           const char* location);
    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

// "Reverse Geocode" reply, 40 + the texts: [16] i32 longitude, [20] i32 latitude, [24] i32
// houseNumber, then six MsgString (street, city, state, postcode, county, sixth). The id is the
// sender's to set.
struct ReverseGeocodeMsg {
    MsgHeader header{0};
    MsgString texts[6];
    int32_t houseNumber = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;

    ReverseGeocodeMsg() = default;
    ReverseGeocodeMsg(int32_t latitudeValue, int32_t longitudeValue, int32_t house, const char* street,
                      const char* city, const char* state, const char* postcode, const char* county);
    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};

// One detail of "Generic Information": i32 number1, i32 number2, four i32 carried unchanged, text1,
// text2.
struct GenericInfoDetail {
    int32_t numbers[6] = {};
    MsgString text1, text2;

    uint32_t WireSize() const;
    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
    const uint8_t* Read(const uint8_t* pos, const uint8_t* end);
};

// One place of a "POI Search" result. On the wire: i32 value1 (category), the distance's 8 bytes
// (IEEE double), i32 value3 (latitude), i32 value2 (longitude), then the eight texts (name, address,
// city, jurisdiction, postcode, region code, phone, extra).
struct PoiEntry {
    static constexpr uint32_t kTexts = 8;
    int32_t value1 = 0;
    double distance = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    MsgString texts[kTexts];

    PoiEntry() = default;
    PoiEntry(const char* name, const char* address, const char* city, const char* jurisdiction,
             const char* postcode, const char* regionCode, int32_t latitude, int32_t longitude,
             const char* phone, const char* extra, int32_t category, double distanceValue);
    uint32_t WireSize() const;
    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
    const uint8_t* Read(const uint8_t* pos, const uint8_t* end);
};

// One row of an address-search result: six i32, five texts (address, city, postcode, state, county).
struct SearchResultEntry {
    int32_t values[6] = {};
    MsgString texts[5];

    SearchResultEntry() = default;
    SearchResultEntry(int32_t latitude, int32_t longitude, int32_t stopType, int32_t grid, int32_t stopSize,
                      int32_t resultIndex, const char* address, const char* city, const char* postcode,
                      const char* state, const char* county);
    uint32_t WireSize() const;
    uint8_t* Write(uint8_t* pos, uint8_t* end) const;
    const uint8_t* Read(const uint8_t* pos, const uint8_t* end);
};

// "Version Info", 24 + the texts: header, four MsgString. The id is the sender's to set.
struct VersionInfoMsg {
    MsgHeader header{0};
    MsgString texts[4];

    VersionInfoMsg() = default;
    VersionInfoMsg(const char* text1, const char* text2, const char* text3, const char* text4);
    uint32_t WireSize() const;
    uint32_t Write(uint8_t* out, uint32_t capacity) const;
    bool Read(const uint8_t* message, uint32_t length);
};
