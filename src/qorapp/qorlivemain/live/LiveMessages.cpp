/*
 * Converts the live server's messages between structs and bytes at fixed offsets. The writers that
 * take a capacity or an end compare it with WireSize before they write, and answer 0 or null when
 * the room is short. The message and entry readers parse texts into locals and set their fields
 * after the last check, so refused input leaves the object as it was. ServerAddressMatch checks no
 * length itself: its caller must know that 312 bytes are there, which MatchStopsHead::Read
 * establishes for an answer's records.
 */
#include "qorapp/qorlivemain/live/LiveMessages.h"

#include <cstring>

#include "LiveMsg/MsgBytes.h"

namespace {

// Copies the whole field, then clears it from kept onward, which ends the text even when the wire
// bytes hold no zero. For the address, bytes 0 to 62 stay and 63 to 127 are cleared. kept must be
// below fieldBytes, or there is no room for the zero.
void ReadText(char* field, uint32_t fieldBytes, uint32_t kept, const uint8_t* at) {
    std::memcpy(field, at, fieldBytes);
    std::memset(field + kept, 0, fieldBytes - kept);
}

bool Present(const char16_t* text) {
    return text != nullptr && text[0] != 0;
}

} // namespace

// Each offset is the sum of the field sizes before it: 128 + 64 = 192 for the state, + 8 = 200 for
// the county, + 64 = 264 for the postcode, + 24 = 288 for the longitude.
void ServerAddressMatch::Read(const uint8_t* at) {
    ReadText(address, sizeof address, kAddressKept, at);
    ReadText(city, sizeof city, kCityKept, at + 128);
    ReadText(state, sizeof state, kStateKept, at + 192);
    ReadText(county, sizeof county, kCountyKept, at + 200);
    ReadText(postcode, sizeof postcode, kPostcodeKept, at + 264);
    longitude = msgwire::GetI32(at + 288);
    latitude = msgwire::GetI32(at + 292);
    version = msgwire::GetI32(at + 296);
    gridId = msgwire::GetI32(at + 300);
    linkId = msgwire::GetI32(at + 304);
    percent = msgwire::GetI16(at + 308);
    padding = 0;
}

// Text fields go out whole, including what follows their ending zero. The struct has no default
// initialisers, so a record must be filled or zeroed throughout before it is written.
void ServerAddressMatch::Write(uint8_t* at) const {
    std::memcpy(at, address, sizeof address);
    std::memcpy(at + 128, city, sizeof city);
    std::memcpy(at + 192, state, sizeof state);
    std::memcpy(at + 200, county, sizeof county);
    std::memcpy(at + 264, postcode, sizeof postcode);
    msgwire::PutI32(at + 288, longitude);
    msgwire::PutI32(at + 292, latitude);
    msgwire::PutI32(at + 296, version);
    msgwire::PutI32(at + 300, gridId);
    msgwire::PutI32(at + 304, linkId);
    msgwire::PutI16(at + 308, percent);
    msgwire::PutU16(at + 310, 0);
}

CWideString LiveStreetLine(const char16_t* house, const char16_t* street) {
    CWideString line;
    if (Present(house)) line.Append(house);
    if (Present(house) && Present(street)) line.Append(u" ");
    if (Present(street)) line.Append(street);
    return line;
}

CWideString LivePlaceLine(const char16_t* city, const char16_t* state, const char16_t* postcode) {
    CWideString line;
    for (const char16_t* part : {city, state, postcode}) {
        if (!Present(part)) continue;
        // The comma depends on what the line already holds, not on the part's position: an empty
        // city with "CA" and "90210" gives "CA,90210", without a comma in front.
        if (line.GetLength()) line.Append(u",");
        line.Append(part);
    }
    return line;
}

uint32_t CityAddressRequest::WireSize() const {
    // The fixed 28 bytes include both texts' counts, and so does each text's WireSize, so they are
    // taken off once. Two empty texts give 28 - 4 + 2 + 2 = 28.
    return kCityAddressFixedBytes - 2 * kMsgStringCountBytes + street.WireSize() + place.WireSize();
}

uint32_t CityAddressRequest::Write(uint8_t* out, uint32_t capacity) const {
    const uint32_t size = WireSize();
    if (out == nullptr || capacity < size) return 0;
    header.Write(out);
    msgwire::PutI32(out + 16, region);
    msgwire::PutU32(out + 20, requestNumber);
    uint8_t* end = out + size;
    // Each text starts where the one before ended. The position is tested once, after the last
    // text, so the chain relies on a null being passed on.
    uint8_t* pos = MsgString::Write(street, out + 24, end);
    pos = MsgString::Write(place, pos, end);
    return pos ? uint32_t(pos - out) : 0;
}

bool CityAddressRequest::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kCityAddressFixedBytes || MsgId(message) != MSG_ID_AskNumCityAddresses)
        return false;
    const uint8_t* end = message + length;
    MsgString s, p;
    const uint8_t* pos = MsgString::Read(s, message + 24, end);
    if (pos == nullptr || MsgString::Read(p, pos, end) == nullptr) return false;
    header.Read(message, length);
    region = msgwire::GetI32(message + 16);
    requestNumber = msgwire::GetU32(message + 20);
    street = s;
    place = p;
    return true;
}

bool MatchStopsHead::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kMatchStopsHeadBytes || MsgId(message) != MSG_ID_MatchStops) return false;
    // A count of zero or less passes, as AskCityAddresses gives a negative one its own meaning. A
    // 648-byte message holds (648 - 24) / 312 = 2 records, so a count of 3 is refused; a partial
    // record at the end is not counted.
    const int32_t n = msgwire::GetI32(message + 20);
    const uint32_t held = (length - kMatchStopsHeadBytes) / ServerAddressMatch::kBytes;
    if (n > 0 && uint32_t(n) > held) return false;
    requestNumber = msgwire::GetU32(message + 16);
    count = n;
    return true;
}

uint32_t PoiListRequest::WireSize() const {
    return kPoiListRequestFixedBytes - kMsgStringCountBytes + 2 * categories.Count() + name.WireSize();
}

uint32_t PoiListRequest::Write(uint8_t* out, uint32_t capacity) const {
    const uint32_t size = WireSize();
    // The count travels in 16 bits: 65537 categories would be announced as 1 and the rest read as
    // the name.
    if (out == nullptr || capacity < size || categories.Count() > 0xFFFF) return 0;
    header.Write(out);
    msgwire::PutI32(out + 16, region);
    msgwire::PutU32(out + 20, requestNumber);
    msgwire::PutI32(out + 24, x);
    msgwire::PutI32(out + 28, y);
    msgwire::PutI32(out + 32, distance);
    out[36] = 0;
    // The single byte at 36 puts the 16-bit fields that follow at odd offsets, so they are written
    // through msgwire and not by way of a struct.
    msgwire::PutU16(out + 37, held);
    msgwire::PutU16(out + 39, pageSize);
    msgwire::PutU16(out + 41, uint16_t(categories.Count()));
    uint8_t* pos = out + 43;
    for (uint32_t i = 0; i < categories.Count(); ++i, pos += 2)
        msgwire::PutU16(pos, categories[i]);
    pos = MsgString::Write(name, pos, out + size);
    return pos ? uint32_t(pos - out) : 0;
}

bool PoiListRequest::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kPoiListRequestFixedBytes || MsgId(message) != MSG_ID_CreatePoiList)
        return false;
    // The check for 45 bytes has made offset 41 readable. With n = 3 the message must have at
    // least 43 + 6 + 2 = 51 bytes.
    const uint32_t n = msgwire::GetU16(message + 41);
    // The categories and at least the name's count must lie inside the message.
    if (uint64_t(43) + 2ull * n + kMsgStringCountBytes > length) return false;
    MsgString text;
    if (MsgString::Read(text, message + 43 + 2 * n, message + length) == nullptr) return false;
    CDynArray<uint16_t> read(8);
    // Collected in a local array first, so running out of memory leaves the request's own
    // categories untouched.
    if (n && read.SetCapacity(n) == 0) return false;
    for (uint32_t i = 0; i < n; ++i)
        read.Append(msgwire::GetU16(message + 43 + 2 * i));
    header.Read(message, length);
    region = msgwire::GetI32(message + 16);
    requestNumber = msgwire::GetU32(message + 20);
    x = msgwire::GetI32(message + 24);
    y = msgwire::GetI32(message + 28);
    distance = msgwire::GetI32(message + 32);
    held = msgwire::GetU16(message + 37);
    pageSize = msgwire::GetU16(message + 39);
    categories.Assign(read);
    name = text;
    return true;
}

bool PoiListHead::Read(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < kPoiListHeadBytes) return false;
    const uint32_t id = MsgId(message);
    if (id != MSG_ID_PoiList && id != MSG_ID_PoiListMore) return false;
    // entries is taken as sent and not compared with the length; a caller walking the entries has
    // to stop when Parse answers null.
    requestNumber = msgwire::GetU32(message + 16);
    total = msgwire::GetU16(message + 20);
    entries = msgwire::GetU16(message + 22);
    return true;
}

uint32_t PoiListEntry::WireSize() const {
    return kMinBytes - 3 * kMsgStringCountBytes + name.WireSize() + address.WireSize() + phone.WireSize();
}

const uint8_t* PoiListEntry::Parse(const uint8_t* pos, const uint8_t* end) {
    if (msgwire::Left(pos, end) < kMinBytes) return nullptr;
    MsgString n, a, p;
    // The texts start after 14 bytes of numbers; with three empty texts' counts that makes the 20
    // of kMinBytes.
    const uint8_t* at = MsgString::Read(n, pos + 14, end);
    at = MsgString::Read(a, at, end);
    at = MsgString::Read(p, at, end);
    if (at == nullptr) return nullptr;
    distance = msgwire::GetU32(pos);
    x = msgwire::GetI32(pos + 4);
    y = msgwire::GetI32(pos + 8);
    type = msgwire::GetU16(pos + 12);
    name = n;
    address = a;
    phone = p;
    return at;
}

uint8_t* PoiListEntry::Write(uint8_t* pos, uint8_t* end) const {
    if (msgwire::Left(pos, end) < WireSize()) return nullptr;
    msgwire::PutU32(pos, distance);
    msgwire::PutI32(pos + 4, x);
    msgwire::PutI32(pos + 8, y);
    msgwire::PutU16(pos + 12, type);
    uint8_t* at = MsgString::Write(name, pos + 14, end);
    at = MsgString::Write(address, at, end);
    return MsgString::Write(phone, at, end);
}
