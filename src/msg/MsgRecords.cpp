#include "msg/MsgRecords.h"

#include <cmath>
#include <cstring>

#include "dqorutil/CHeap.h"

using namespace msgwire;

namespace {

constexpr double kMicroDegreesPerDegree = 1000000.0;
constexpr double kTenthsPerUnit = 10.0;

int32_t ClampToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Writes the texts one after the other; null when one does not fit.
uint8_t* WriteTexts(const MsgString* texts, uint32_t n, uint8_t* pos, uint8_t* end) {
    for (uint32_t i = 0; i < n && pos; ++i)
        pos = MsgString::Write(texts[i], pos, end);
    return pos;
}

const uint8_t* ReadTexts(MsgString* texts, uint32_t n, const uint8_t* pos, const uint8_t* end) {
    for (uint32_t i = 0; i < n && pos; ++i)
        pos = MsgString::Read(texts[i], pos, end);
    return pos;
}

uint32_t TextsSize(const MsgString* texts, uint32_t n) {
    uint32_t size = 0;
    for (uint32_t i = 0; i < n; ++i)
        size += texts[i].WireSize();
    return size;
}

// A header and texts after it: the message layout of the text-only records.
uint32_t WriteHeaderAndTexts(const MsgHeader& header, const MsgString* texts, uint32_t n, uint8_t* out,
                             uint32_t capacity) {
    if (out == nullptr || capacity < kMsgHeaderBytes) return 0;
    header.Write(out);
    uint8_t* p = WriteTexts(texts, n, out + kMsgHeaderBytes, out + capacity);
    return p ? uint32_t(p - out) : 0;
}

bool ReadHeaderAndTexts(MsgHeader& header, MsgString* texts, uint32_t n, const uint8_t* message,
                        uint32_t length) {
    MsgHeader h;
    if (!h.Read(message, length)) return false;
    MsgString read[8];
    if (ReadTexts(read, n, message + kMsgHeaderBytes, message + length) == nullptr) return false;
    header = h;
    for (uint32_t i = 0; i < n; ++i)
        texts[i] = read[i];
    return true;
}

} // namespace

int32_t MsgMicroDegrees(double degrees) {
    return ClampToInt32(degrees * kMicroDegreesPerDegree);
}

uint16_t MsgTenths(double value) {
    const double t = value * kTenthsPerUnit;
    if (std::isnan(t) || t <= 0) return 0;
    if (t >= 65535.0) return UINT16_MAX;
    return uint16_t(t);
}

PositionMsg::PositionMsg(double longitudeDeg, double latitudeDeg, double speedValue, double headingDeg,
                         int32_t v1, int32_t v2)
    : longitude(MsgMicroDegrees(longitudeDeg)), latitude(MsgMicroDegrees(latitudeDeg)),
      speed(MsgTenths(speedValue)), heading(MsgTenths(headingDeg)), value1(v1), value2(v2) {}

uint32_t PositionMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kBytes) return 0;
    std::memset(out, 0, kBytes);
    header.Write(out);
    PutI32(out + 16, longitude);
    PutI32(out + 20, latitude);
    PutU16(out + 24, speed);
    PutU16(out + 26, heading);
    PutI32(out + 28, value1);
    PutI32(out + 32, value2);
    PutU16(out + 36, reserved2);
    return kBytes;
}

bool PositionMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kBytes) return false;
    header.Read(message, length);
    longitude = GetI32(message + 16);
    latitude = GetI32(message + 20);
    speed = GetU16(message + 24);
    heading = GetU16(message + 26);
    value1 = GetI32(message + 28);
    value2 = GetI32(message + 32);
    reserved2 = GetU16(message + 36);
    return true;
}

PositionReportMsg::PositionReportMsg(uint32_t id, double latitudeDeg, double longitudeDeg, double speedValue,
                                     double headingDeg, int32_t v1, int32_t v2, int32_t v3, int32_t v4,
                                     int32_t v5, int16_t v6, int16_t v7)
    : header(id), longitude(MsgMicroDegrees(longitudeDeg)), latitude(MsgMicroDegrees(latitudeDeg)),
      speed(MsgTenths(speedValue)), heading(MsgTenths(headingDeg)), value1(v1), value2(v2), value3(v3),
      value4(v4), value5(v5), value6(v6), value7(v7) {}

uint32_t PositionReportMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kBytes) return 0;
    header.Write(out);
    PutI32(out + 16, longitude);
    PutI32(out + 20, latitude);
    PutU16(out + 24, speed);
    PutU16(out + 26, heading);
    PutI32(out + 28, value1);
    PutI32(out + 32, value2);
    PutI32(out + 36, value3);
    PutI32(out + 40, value4);
    PutI32(out + 44, value5);
    PutI16(out + 48, value6);
    PutI16(out + 50, value7);
    return kBytes;
}

bool PositionReportMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kBytes) return false;
    header.Read(message, length);
    longitude = GetI32(message + 16);
    latitude = GetI32(message + 20);
    speed = GetU16(message + 24);
    heading = GetU16(message + 26);
    value1 = GetI32(message + 28);
    value2 = GetI32(message + 32);
    value3 = GetI32(message + 36);
    value4 = GetI32(message + 40);
    value5 = GetI32(message + 44);
    value6 = GetI16(message + 48);
    value7 = GetI16(message + 50);
    return true;
}

PanicMsg::PanicMsg(double latitudeDeg, double longitudeDeg, double speedValue, double headingDeg, int32_t v1,
                   int32_t v2, int32_t v3, int32_t v4, int32_t v5, int16_t v6, int16_t v7)
    : PositionReportMsg(MSG_ID_Panic, latitudeDeg, longitudeDeg, speedValue, headingDeg, v1, v2, v3, v4, v5,
                        v6, v7) {
    header.ackByte = kAckWanted;
}

uint32_t RoutingProfileMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kBytes) return 0;
    header.Write(out);
    for (uint32_t i = 0; i < 4; ++i)
        PutI32(out + 16 + 4 * i, values[i]);
    PutI16(out + 32, int16_t(values[4]));
    PutI16(out + 34, int16_t(values[5]));
    for (uint32_t i = 6; i < kValues; ++i)
        PutI32(out + 36 + 4 * (i - 6), values[i]);
    return kBytes;
}

bool RoutingProfileMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kBytes) return false;
    header.Read(message, length);
    for (uint32_t i = 0; i < 4; ++i)
        values[i] = GetI32(message + 16 + 4 * i);
    values[4] = GetI16(message + 32);
    values[5] = GetI16(message + 34);
    for (uint32_t i = 6; i < kValues; ++i)
        values[i] = GetI32(message + 36 + 4 * (i - 6));
    return true;
}

TruckRoutingProfileMsg::TruckRoutingProfileMsg(const int32_t (&all)[kValues]) {
    std::memcpy(values, all, sizeof values);
}

uint32_t TruckRoutingProfileMsg::Write(uint8_t* out, uint32_t capacity, uint32_t length) const {
    if (length != kBytes && length != kShortBytes) return 0;
    if (out == nullptr || capacity < length) return 0;
    header.Write(out);
    for (uint32_t i = 0; i < 5; ++i)
        PutI32(out + 16 + 4 * i, values[i]);
    for (uint32_t i = 5; i < 9; ++i)
        PutI16(out + 36 + 2 * (i - 5), int16_t(values[i]));
    for (uint32_t i = 9; i < kValues; ++i) {
        const uint32_t at = 44 + 4 * (i - 9);
        if (at + 4 > length) break;
        PutI32(out + at, values[i]);
    }
    return length;
}

bool TruckRoutingProfileMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kShortBytes) return false;
    header.Read(message, length);
    const uint32_t n = length < kBytes ? kShortBytes : kBytes;
    std::memset(values, 0, sizeof values);
    for (uint32_t i = 0; i < 5; ++i)
        values[i] = GetI32(message + 16 + 4 * i);
    for (uint32_t i = 5; i < 9; ++i)
        values[i] = GetI16(message + 36 + 2 * (i - 5));
    for (uint32_t i = 9; i < kValues; ++i) {
        const uint32_t at = 44 + 4 * (i - 9);
        if (at + 4 > n) break;
        values[i] = GetI32(message + at);
    }
    return true;
}

CurrentLocationMsg::CurrentLocationMsg(const char* text1, const char* text2, const char* text3,
                                       const char* text4) {
    SetTextField(texts[0], text1);
    SetTextField(texts[1], text2);
    SetTextField(texts[2], text3);
    SetTextField(texts[3], text4);
}

AddressSearchMsg::AddressSearchMsg(int32_t kind, const int32_t (&sixValues)[6],
                                   const char* const (&fiveTexts)[5], int32_t caller)
    : searchKind(kind), callerValue(caller) {
    std::memcpy(values, sixValues, sizeof values);
    for (uint32_t i = 0; i < 5; ++i)
        SetTextField(texts[i], fiveTexts[i]);
}

uint32_t StopAddressBlock::WireSize() const {
    return name.WireSize() + address.WireSize() + city.WireSize() + state.WireSize() + zip.WireSize() +
           county.WireSize() + 8;
}

uint8_t* StopAddressBlock::Write(uint8_t* pos, uint8_t* end) const {
    const MsgString* texts[] = {&name, &address, &city, &state, &zip, &county};
    for (const MsgString* t : texts)
        pos = MsgString::Write(*t, pos, end);
    if (Left(pos, end) < 8) return nullptr;
    PutI32(pos, longitude);
    PutI32(pos + 4, latitude);
    return pos + 8;
}

const uint8_t* StopAddressBlock::Read(const uint8_t* pos, const uint8_t* end) {
    StopAddressBlock r;
    MsgString* texts[] = {&r.name, &r.address, &r.city, &r.state, &r.zip, &r.county};
    for (MsgString* t : texts)
        pos = MsgString::Read(*t, pos, end);
    if (Left(pos, end) < 8) return nullptr;
    r.longitude = GetI32(pos);
    r.latitude = GetI32(pos + 4);
    *this = r;
    return pos + 8;
}

uint8_t* StopOptionBlock::Write(uint8_t* pos, uint8_t* end) const {
    if (Left(pos, end) < kBytes) return nullptr;
    PutI32(pos, option1);
    PutI32(pos + 4, option2);
    PutI32(pos + 8, option3);
    PutI32(pos + 12, option4);
    PutI16(pos + 16, option5);
    PutI32(pos + 18, option6);
    PutI32(pos + 22, option7);
    PutI32(pos + 26, show);
    return pos + kBytes;
}

const uint8_t* StopOptionBlock::Read(const uint8_t* pos, const uint8_t* end) {
    if (Left(pos, end) < kBytes) return nullptr;
    option1 = GetI32(pos);
    option2 = GetI32(pos + 4);
    option3 = GetI32(pos + 8);
    option4 = GetI32(pos + 12);
    option5 = GetI16(pos + 16);
    option6 = GetI32(pos + 18);
    option7 = GetI32(pos + 22);
    show = GetI32(pos + 26);
    return pos + kBytes;
}

uint32_t CustomInfobarRecord::WireSize() const {
    return text1.WireSize() + text2.WireSize() + text3.WireSize() + text4.WireSize();
}

uint8_t* CustomInfobarRecord::Write(uint8_t* pos, uint8_t* end) const {
    pos = MsgString::Write(text1, pos, end);
    pos = MsgString::Write(text2, pos, end);
    pos = MsgString::Write(text3, pos, end);
    return MsgString::Write(text4, pos, end);
}

const uint8_t* CustomInfobarRecord::Read(const uint8_t* pos, const uint8_t* end) {
    CustomInfobarRecord r;
    pos = MsgString::Read(r.text1, pos, end);
    pos = MsgString::Read(r.text2, pos, end);
    pos = MsgString::Read(r.text3, pos, end);
    pos = MsgString::Read(r.text4, pos, end);
    if (pos) *this = r;
    return pos;
}

TurnInstructionsMsg::TurnInstructionsMsg(const char16_t* t1, const char16_t* t2, const char16_t* t3,
                                         const char16_t* t4, const char16_t* t5, int16_t v1, int16_t v2,
                                         int16_t v3, int16_t v4, int16_t v5)
    : value1(v1), value2(v2), value3(v3), value4(v4), value5(v5) {
    SetTextFieldW(text1, t1);
    SetTextFieldW(text2, t2);
    SetTextFieldW(text3, t3);
    SetTextFieldW(text4, t4);
    SetTextFieldW(text5, t5);
}

uint32_t TurnInstructionsMsg::WireSize() const {
    return kFixedBytes - 5 * kMsgStringCountBytes + text1.WireSize() + text2.WireSize() + text3.WireSize() +
           text4.WireSize() + text5.WireSize();
}

uint32_t TurnInstructionsMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kMsgHeaderBytes) return 0;
    uint8_t* end = out + capacity;
    header.Write(out);
    const MsgString* texts[] = {&text1, &text2, &text3, &text4, &text5};
    uint8_t* p = out + kMsgHeaderBytes;
    for (const MsgString* t : texts)
        p = MsgString::Write(*t, p, end);
    constexpr uint32_t kTail = 10 + 10;
    if (Left(p, end) < kTail) return 0;
    const int16_t values[] = {value1, value2, value3, value4, value5};
    for (uint32_t i = 0; i < 5; ++i)
        PutI16(p + 2 * i, values[i]);
    std::memset(p + 10, 0, 10);
    return uint32_t(p + kTail - out);
}

bool TurnInstructionsMsg::Read(const uint8_t* message, uint32_t length) {
    MsgHeader h;
    if (!h.Read(message, length) || h.id != MSG_ID_TurnInstructions) return false;
    const uint8_t* end = message + length;
    TurnInstructionsMsg r;
    r.header = h;
    MsgString* texts[] = {&r.text1, &r.text2, &r.text3, &r.text4, &r.text5};
    const uint8_t* p = message + kMsgHeaderBytes;
    for (MsgString* t : texts)
        p = MsgString::Read(*t, p, end);
    if (Left(p, end) < 10) return false;
    int16_t* values[] = {&r.value1, &r.value2, &r.value3, &r.value4, &r.value5};
    for (uint32_t i = 0; i < 5; ++i)
        *values[i] = GetI16(p + 2 * i);
    *this = r;
    return true;
}

GuidanceMapMsg::GuidanceMapMsg(const uint8_t* image, int32_t size) {
    if (image == nullptr || size <= 0) return;
    m_image = static_cast<uint8_t*>(AllocBlock(size_t(size), "GuidanceMapMsg", true, false));
    if (m_image == nullptr) return;
    std::memcpy(m_image, image, size_t(size));
    m_size = size;
}

GuidanceMapMsg::~GuidanceMapMsg() {
    Drop();
}

void GuidanceMapMsg::Drop() {
    ProgramFree(m_image);
    m_image = nullptr;
    m_size = 0;
}

uint32_t GuidanceMapMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < WireSize()) return 0;
    header.Write(out);
    PutI32(out + 16, m_size);
    if (m_size) std::memcpy(out + kPrefixBytes, m_image, size_t(m_size));
    return WireSize();
}

bool GuidanceMapMsg::Read(const uint8_t* message, uint32_t length) {
    Drop();
    MsgHeader h;
    if (!h.Read(message, length) || length < kPrefixBytes) return false;
    if (h.id != MSG_ID_GuidanceMap && h.id != MSG_ID_GuidanceMapAlt) return false;
    const int32_t size = GetI32(message + 16);
    if (size <= 0 || uint32_t(size) > length - kPrefixBytes) return false;
    m_image = static_cast<uint8_t*>(AllocBlock(size_t(size), "GuidanceMapMsg", true, false));
    if (m_image == nullptr) return false;
    std::memcpy(m_image, message + kPrefixBytes, size_t(size));
    m_size = size;
    header = h;
    return true;
}

CountryBorderMsg::CountryBorderMsg(const char* countryText, const char* messageText, const char* drivingText,
                                   const char* unitsText, const char* currencyText) {
    SetTextField(country, countryText);
    SetTextField(message, messageText);
    SetTextField(driving, drivingText);
    SetTextField(units, unitsText);
    SetTextField(currency, currencyText);
}

uint32_t CountryBorderMsg::WireSize() const {
    return kMsgHeaderBytes + country.WireSize() + message.WireSize() + driving.WireSize() + units.WireSize() +
           currency.WireSize();
}

uint32_t CountryBorderMsg::Write(uint8_t* out, uint32_t capacity) const {
    MsgHeader h = header;
    h.id = MSG_ID_CountryBorder;
    const MsgString texts[] = {country, message, driving, units, currency};
    return WriteHeaderAndTexts(h, texts, 5, out, capacity);
}

bool CountryBorderMsg::Read(const uint8_t* msg, uint32_t length) {
    MsgString texts[5];
    MsgHeader h;
    if (!ReadHeaderAndTexts(h, texts, 5, msg, length)) return false;
    header = h;
    country = texts[0];
    message = texts[1];
    driving = texts[2];
    units = texts[3];
    currency = texts[4];
    return true;
}

TmcMsg::TmcMsg(uint32_t id, int32_t tmcId, int32_t changeKind, int32_t categoryValue, const char* road,
               const char* location)
    : header(id), messageId(tmcId), change(changeKind), category(categoryValue) {
    SetTextField(roadText, road);
    SetTextField(locationText, location);
}

uint32_t TmcMsg::WireSize() const {
    return kMsgHeaderBytes + 12 + roadText.WireSize() + locationText.WireSize();
}

uint32_t TmcMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kMsgHeaderBytes + 12) return 0;
    uint8_t* end = out + capacity;
    header.Write(out);
    PutI32(out + 16, messageId);
    PutI32(out + 20, change);
    PutI32(out + 24, category);
    uint8_t* p = MsgString::Write(roadText, out + 28, end);
    p = MsgString::Write(locationText, p, end);
    return p ? uint32_t(p - out) : 0;
}

bool TmcMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kMsgHeaderBytes + 12) return false;
    const uint8_t* end = message + length;
    TmcMsg r;
    r.header.Read(message, length);
    r.messageId = GetI32(message + 16);
    r.change = GetI32(message + 20);
    r.category = GetI32(message + 24);
    const uint8_t* p = MsgString::Read(r.roadText, message + 28, end);
    if (MsgString::Read(r.locationText, p, end) == nullptr) return false;
    *this = r;
    return true;
}

ReverseGeocodeMsg::ReverseGeocodeMsg(int32_t latitudeValue, int32_t longitudeValue, int32_t house,
                                     const char* street, const char* city, const char* state,
                                     const char* postcode, const char* county)
    : houseNumber(house), longitude(longitudeValue), latitude(latitudeValue) {
    SetTextField(texts[0], street);
    SetTextField(texts[1], city);
    SetTextField(texts[2], state);
    SetTextField(texts[3], postcode);
    SetTextField(texts[4], county);
}

uint32_t ReverseGeocodeMsg::WireSize() const {
    return kMsgHeaderBytes + 12 + TextsSize(texts, 6);
}

uint32_t ReverseGeocodeMsg::Write(uint8_t* out, uint32_t capacity) const {
    if (out == nullptr || capacity < kMsgHeaderBytes + 12) return 0;
    header.Write(out);
    PutI32(out + 16, longitude);
    PutI32(out + 20, latitude);
    PutI32(out + 24, houseNumber);
    uint8_t* p = WriteTexts(texts, 6, out + 28, out + capacity);
    return p ? uint32_t(p - out) : 0;
}

bool ReverseGeocodeMsg::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kMsgHeaderBytes + 12) return false;
    ReverseGeocodeMsg r;
    r.header.Read(message, length);
    r.longitude = GetI32(message + 16);
    r.latitude = GetI32(message + 20);
    r.houseNumber = GetI32(message + 24);
    if (ReadTexts(r.texts, 6, message + 28, message + length) == nullptr) return false;
    *this = r;
    return true;
}

uint32_t GenericInfoDetail::WireSize() const {
    return 24 + text1.WireSize() + text2.WireSize();
}

uint8_t* GenericInfoDetail::Write(uint8_t* pos, uint8_t* end) const {
    if (Left(pos, end) < 24) return nullptr;
    for (uint32_t i = 0; i < 6; ++i)
        PutI32(pos + 4 * i, numbers[i]);
    pos = MsgString::Write(text1, pos + 24, end);
    return MsgString::Write(text2, pos, end);
}

const uint8_t* GenericInfoDetail::Read(const uint8_t* pos, const uint8_t* end) {
    if (Left(pos, end) < 24) return nullptr;
    GenericInfoDetail r;
    for (uint32_t i = 0; i < 6; ++i)
        r.numbers[i] = GetI32(pos + 4 * i);
    pos = MsgString::Read(r.text1, pos + 24, end);
    pos = MsgString::Read(r.text2, pos, end);
    if (pos) *this = r;
    return pos;
}

PoiEntry::PoiEntry(const char* name, const char* address, const char* city, const char* jurisdiction,
                   const char* postcode, const char* regionCode, int32_t latitude, int32_t longitude,
                   const char* phone, const char* extra, int32_t category, double distanceValue)
    : value1(category), distance(distanceValue), value2(longitude), value3(latitude) {
    const char* t[kTexts] = {name, address, city, jurisdiction, postcode, regionCode, phone, extra};
    for (uint32_t i = 0; i < kTexts; ++i)
        SetTextField(texts[i], t[i]);
}

uint32_t PoiEntry::WireSize() const {
    return 20 + TextsSize(texts, kTexts);
}

uint8_t* PoiEntry::Write(uint8_t* pos, uint8_t* end) const {
    if (Left(pos, end) < 20) return nullptr;
    PutI32(pos, value1);
    PutDouble(pos + 4, distance);
    PutI32(pos + 12, value3);
    PutI32(pos + 16, value2);
    return WriteTexts(texts, kTexts, pos + 20, end);
}

const uint8_t* PoiEntry::Read(const uint8_t* pos, const uint8_t* end) {
    if (Left(pos, end) < 20) return nullptr;
    PoiEntry r;
    r.value1 = GetI32(pos);
    r.distance = GetDouble(pos + 4);
    r.value3 = GetI32(pos + 12);
    r.value2 = GetI32(pos + 16);
    pos = ReadTexts(r.texts, kTexts, pos + 20, end);
    if (pos) *this = r;
    return pos;
}

SearchResultEntry::SearchResultEntry(int32_t latitude, int32_t longitude, int32_t stopType, int32_t grid,
                                     int32_t stopSize, int32_t resultIndex, const char* address,
                                     const char* city, const char* postcode, const char* state,
                                     const char* county)
    : values{latitude, longitude, stopType, grid, stopSize, resultIndex} {
    const char* t[5] = {address, city, postcode, state, county};
    for (uint32_t i = 0; i < 5; ++i)
        SetTextField(texts[i], t[i]);
}

uint32_t SearchResultEntry::WireSize() const {
    return 24 + TextsSize(texts, 5);
}

uint8_t* SearchResultEntry::Write(uint8_t* pos, uint8_t* end) const {
    if (Left(pos, end) < 24) return nullptr;
    for (uint32_t i = 0; i < 6; ++i)
        PutI32(pos + 4 * i, values[i]);
    return WriteTexts(texts, 5, pos + 24, end);
}

const uint8_t* SearchResultEntry::Read(const uint8_t* pos, const uint8_t* end) {
    if (Left(pos, end) < 24) return nullptr;
    SearchResultEntry r;
    for (uint32_t i = 0; i < 6; ++i)
        r.values[i] = GetI32(pos + 4 * i);
    pos = ReadTexts(r.texts, 5, pos + 24, end);
    if (pos) *this = r;
    return pos;
}

VersionInfoMsg::VersionInfoMsg(const char* text1, const char* text2, const char* text3, const char* text4) {
    SetTextField(texts[0], text1);
    SetTextField(texts[1], text2);
    SetTextField(texts[2], text3);
    SetTextField(texts[3], text4);
}

uint32_t VersionInfoMsg::WireSize() const {
    return kMsgHeaderBytes + TextsSize(texts, 4);
}

uint32_t VersionInfoMsg::Write(uint8_t* out, uint32_t capacity) const {
    return WriteHeaderAndTexts(header, texts, 4, out, capacity);
}

bool VersionInfoMsg::Read(const uint8_t* message, uint32_t length) {
    return ReadHeaderAndTexts(header, texts, 4, message, length);
}
