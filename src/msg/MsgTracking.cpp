#include "msg/MsgTracking.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/TransportMsgs.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgExportLog.h"
#include "msg/SdkCore.h"

namespace {

constexpr int32_t kNoValue = -1;

int32_t SendBytes(const uint8_t* message, uint32_t length, int32_t dest) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    return messenger ? messenger->Send(message, length, dest) : 0;
}

// Header {id, source, destination, flags 0} and zeros to length.
void Begin(uint8_t* out, uint32_t length, uint32_t id, int32_t source, int32_t destination) {
    std::memset(out, 0, length);
    MsgHeader h(id, destination);
    h.source = source;
    h.Write(out);
}

int32_t SendEmpty(uint32_t id, int32_t dest, int32_t line, const char* name) {
    uint8_t m[kMsgHeaderBytes];
    Begin(m, sizeof m, id, -1, dest);
    return MsgExportLogged(SendBytes(m, sizeof m, dest), kExportSourceTracking, line, name);
}

int32_t SendClear(int32_t dataId, int32_t dest, int32_t line, const char* name) {
    uint8_t m[kGenericDataBytes];
    Begin(m, sizeof m, MSG_ID_GenericData, -1, -1);
    msgwire::PutI32(m + 16, dataId);
    return MsgExportLogged(SendBytes(m, sizeof m, dest), kExportSourceTracking, line, name);
}

template <class Record> int32_t SendRecord(const Record& record, uint32_t id, int32_t dest) {
    Record copy = record;
    copy.header.id = id;
    copy.header.source = -1;
    copy.header.destination = dest;
    copy.header.flags = 0;
    const uint32_t size = copy.WireSize();
    uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(size, "SendRecord", true, false));
    if (buffer == nullptr) return 0;
    const uint32_t n = copy.Write(buffer, size);
    const int32_t result = n ? SendBytes(buffer, n, dest) : 0;
    ProgramFree(buffer);
    return result;
}

// Reads the message's texts in order from pos; those past the end stay empty.
const uint8_t* ReadTexts(MsgString* texts, uint32_t count, const uint8_t* pos, const uint8_t* end) {
    for (uint32_t i = 0; i < count; ++i) {
        texts[i] = MsgString();
        if (pos == nullptr) continue;
        pos = MsgString::Read(texts[i], pos, end);
    }
    return pos;
}

int32_t ReadNumber(const uint8_t* message, uint32_t length, uint32_t at) {
    return message != nullptr && length >= at + 4 ? msgwire::GetI32(message + at) : 0;
}

void CopyText(const MsgString& field, char* buffer, uint32_t size) {
    if (buffer == nullptr || size < 1) return;
    std::memset(buffer, 0, size);
    if (field.text.IsEmpty()) return;
    const char* text = field.text.GetNarrowText();
    if (text == nullptr) return;
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, text, n);
}

bool HasId(const uint8_t* message, uint32_t length, uint32_t minimum, uint32_t id) {
    return message != nullptr && length >= minimum && MsgId(message) == id;
}

int32_t TwoValues(bool ok, const uint8_t* message, int32_t* value1, int32_t* value2) {
    const int32_t a = ok ? msgwire::GetI32(message + 16) : 0;
    const int32_t b = ok ? msgwire::GetI32(message + 20) : 0;
    if (value1) *value1 = a;
    if (value2) *value2 = b;
    return ok ? 1 : 0;
}

uint8_t* CopyOf(const uint8_t* message, uint32_t size, uint32_t* length) {
    if (length) *length = 0;
    if (message == nullptr) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(AllocBlock(size, "CopyEventMessage", true, false));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, message, size);
    if (length) *length = size;
    return copy;
}

// A decoder's view: the message only where it is there.
const uint8_t* End(const uint8_t* message, uint32_t length) {
    return message ? message + length : nullptr;
}
const uint8_t* At(const uint8_t* message, uint32_t length, uint32_t offset) {
    return message != nullptr && length >= offset ? message + offset : nullptr;
}

} // namespace

int32_t Msg_RequestReverseGeocode(int32_t latitude, int32_t longitude, int32_t dest) {
    uint8_t m[kReverseGeocodeRequestBytes];
    Begin(m, sizeof m, MSG_ID_ReverseGeocode, -1, dest);
    msgwire::PutI32(m + 16, latitude);
    msgwire::PutI32(m + 20, longitude);
    return MsgExportLogged(SendBytes(m, sizeof m, dest), kExportSourceTracking, __LINE__,
                           "Msg_RequestReverseGeocode");
}

int32_t Msg_RequestGenericInformation(uint32_t infoId, int32_t value, int32_t dest, int32_t src) {
    uint8_t m[kGenericInformationRequestBytes];
    Begin(m, sizeof m, MSG_ID_GenericInformation, src, dest);
    msgwire::PutU32(m + 16, infoId);
    msgwire::PutI32(m + 20, value);
    return MsgExportLogged(SendBytes(m, sizeof m, dest), kExportSourceTracking, __LINE__,
                           "Msg_RequestGenericInformation");
}

int32_t Msg_RequestRoutingProfile(int32_t dest) {
    return SendEmpty(MSG_ID_RequestRoutingProfile, dest, __LINE__, "Msg_RequestRoutingProfile");
}
int32_t Msg_RequestTruckRoutingProfile(int32_t dest) {
    return SendEmpty(MSG_ID_RequestTruckRoutingProfile, dest, __LINE__, "Msg_RequestTruckRoutingProfile");
}
int32_t Msg_RequestTruckRoutingProfileEx(int32_t dest) {
    return SendEmpty(MSG_ID_RequestTruckRoutingProfileEx, dest, __LINE__, "Msg_RequestTruckRoutingProfileEx");
}
int32_t Msg_RequestVersionInfo(int32_t dest) {
    return SendEmpty(MSG_ID_VersionInfo, dest, __LINE__, "Msg_RequestVersionInfo");
}
int32_t Msg_ClearPOIResults(int32_t dest) {
    return SendClear(kGenericDataClearPoi, dest, __LINE__, "Msg_ClearPOIResults");
}
int32_t Msg_ClearSearchResults(int32_t dest) {
    return SendClear(kGenericDataClearSearch, dest, __LINE__, "Msg_ClearSearchResults");
}

uint8_t* CopyResizeMessage(const uint8_t* message, uint32_t* length) {
    return CopyOf(message, kResizeTrovelaBytes, length);
}

int32_t Msg_SendResizeTrovela(int32_t first, int32_t second, int32_t third, int32_t fourth, int32_t dest) {
    uint8_t m[kResizeTrovelaBytes];
    Begin(m, sizeof m, MSG_ID_ResizeTrovela, -1, -1);
    msgwire::PutI32(m + 16, first);
    msgwire::PutI32(m + 20, second);
    msgwire::PutI32(m + 24, third);
    msgwire::PutI32(m + 28, fourth);
    uint32_t length = 0;
    uint8_t* copy = CopyResizeMessage(m, &length);
    int32_t result = 0;
    if (copy) {
        result = SendBytes(copy, length, dest);
        ProgramFree(copy);
    }
    return MsgExportLogged(result, kExportSourceTracking, __LINE__, "Msg_SendResizeTrovela");
}

int32_t Msg_SendPriorityMessage() {
    uint8_t m[kPriorityMarkerBytes];
    Begin(m, sizeof m, MSG_ID_PriorityMarker, -1, -1);
    return MsgExportLogged(SendBytes(m, sizeof m, -1), kExportSourceTracking, __LINE__,
                           "Msg_SendPriorityMessage");
}

int32_t DecodeResizeTrovela(const uint8_t* message, uint32_t length, int32_t* first, int32_t* second,
                            int32_t* third, int32_t* fourth) {
    const bool ok = HasId(message, length, kResizeTrovelaBytes, MSG_ID_ResizeTrovela);
    int32_t* out[4] = {first, second, third, fourth};
    for (uint32_t i = 0; i < 4; ++i)
        if (out[i]) *out[i] = ok ? msgwire::GetI32(message + 16 + 4 * i) : kNoValue;
    return ok ? 1 : 0;
}

int32_t Msg_ReverseGeocodeInfo(const uint8_t* message, uint32_t length, int32_t* latitude, int32_t* longitude,
                               int32_t* houseNumber, char* street, uint32_t streetSize, char* city,
                               uint32_t citySize, char* state, uint32_t stateSize, char* postcode,
                               uint32_t postcodeSize, char* county, uint32_t countySize) {
    ReverseGeocodeMsg r;
    r.longitude = ReadNumber(message, length, 16);
    r.latitude = ReadNumber(message, length, 20);
    r.houseNumber = ReadNumber(message, length, 24);
    ReadTexts(r.texts, 6, At(message, length, 28), End(message, length));
    if (latitude) *latitude = r.latitude;
    if (longitude) *longitude = r.longitude;
    if (houseNumber) *houseNumber = r.houseNumber;
    CopyText(r.texts[0], street, streetSize);
    CopyText(r.texts[1], city, citySize);
    CopyText(r.texts[2], state, stateSize);
    CopyText(r.texts[3], postcode, postcodeSize);
    CopyText(r.texts[4], county, countySize);
    return MsgExportLogged(1, kExportSourceTracking, __LINE__, "Msg_ReverseGeocodeInfo");
}

int32_t Msg_GetVersionInfo(const uint8_t* message, uint32_t length, char* text1, uint32_t size1, char* text2,
                           uint32_t size2, char* text3, uint32_t size3, char* text4, uint32_t size4) {
    VersionInfoMsg v;
    ReadTexts(v.texts, 4, At(message, length, 16), End(message, length));
    CopyText(v.texts[0], text1, size1);
    CopyText(v.texts[1], text2, size2);
    CopyText(v.texts[2], text3, size3);
    CopyText(v.texts[3], text4, size4);
    return MsgExportLogged(1, kExportSourceTracking, __LINE__, "Msg_GetVersionInfo");
}

int32_t Msg_GetCountryBorderInfo(const uint8_t* message, uint32_t length, char* country, uint32_t countrySize,
                                 char* text, uint32_t textSize, char* driving, uint32_t drivingSize,
                                 char* units, uint32_t unitsSize, char* currency, uint32_t currencySize) {
    MsgString texts[5];
    ReadTexts(texts, 5, At(message, length, 16), End(message, length));
    CopyText(texts[0], country, countrySize);
    CopyText(texts[1], text, textSize);
    CopyText(texts[2], driving, drivingSize);
    CopyText(texts[3], units, unitsSize);
    CopyText(texts[4], currency, currencySize);
    return MsgExportLogged(1, kExportSourceTracking, __LINE__, "Msg_GetCountryBorderInfo");
}

int32_t Msg_GetTMCMessage(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2,
                          int32_t* value3, char* text1, uint32_t size1, char* text2, uint32_t size2) {
    MsgString texts[2];
    if (value1) *value1 = ReadNumber(message, length, 16);
    if (value2) *value2 = ReadNumber(message, length, 20);
    if (value3) *value3 = ReadNumber(message, length, 24);
    ReadTexts(texts, 2, At(message, length, 28), End(message, length));
    CopyText(texts[0], text1, size1);
    CopyText(texts[1], text2, size2);
    return MsgExportLogged(1, kExportSourceTracking, __LINE__, "Msg_GetTMCMessage");
}

int32_t Msg_GetRoutingEvent(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2) {
    const int32_t r =
        TwoValues(HasId(message, length, kEventMessageBytes, MSG_ID_RoutingEvent), message, value1, value2);
    return MsgExportLogged(r, kExportSourceTracking, __LINE__, "Msg_GetRoutingEvent");
}

int32_t Msg_GetGenericEvent(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2) {
    return TwoValues(HasId(message, length, kEventMessageBytes, MSG_ID_GenericEvent), message, value1,
                     value2);
}

int32_t Msg_GetSpeedLimitEvent(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2) {
    const bool ok = HasId(message, length, kEventMessageBytes, MSG_ID_OverSpeedLimitEvent) ||
                    HasId(message, length, kEventMessageBytes, MSG_ID_SpeedLimitEventAlt);
    return MsgExportLogged(TwoValues(ok, message, value1, value2), kExportSourceTracking, __LINE__,
                           "Msg_GetSpeedLimitEvent");
}

int32_t Msg_GetTruckAlert(const uint8_t* message, uint32_t length, int32_t* value1, int32_t* value2) {
    const int32_t r =
        TwoValues(HasId(message, length, kEventMessageBytes, MSG_ID_TruckAlert), message, value1, value2);
    return MsgExportLogged(r, kExportSourceTracking, __LINE__, "Msg_TruckAlert");
}

int32_t Msg_GetTruckWarning(const uint8_t* message, uint32_t length, int32_t* value1) {
    const bool ok = HasId(message, length, kTruckWarningBytes, MSG_ID_TruckWarning);
    if (value1) *value1 = ok ? msgwire::GetI32(message + 16) : 0;
    return MsgExportLogged(ok ? 1 : 0, kExportSourceTracking, __LINE__, "Msg_GetTruckWarning");
}

int32_t SendReverseGeocodeReply(const ReverseGeocodeMsg& reply, int32_t dest) {
    return SendRecord(reply, MSG_ID_ReverseGeocode, dest);
}
int32_t SendVersionInfo(const VersionInfoMsg& version, int32_t dest) {
    return SendRecord(version, MSG_ID_VersionInfo, dest);
}
int32_t SendCountryBorderInfo(const char16_t* country, const char16_t* text, const char16_t* driving,
                              const char16_t* units, const char16_t* currency) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr || messenger->OpenConnections() == 0) return 0;
    if (!IsSubscribed(MSG_ID_CountryBorder, -1)) return 0;
    CountryBorderMsg border;
    SetTextFieldW(border.country, country);
    SetTextFieldW(border.message, text);
    SetTextFieldW(border.driving, driving);
    SetTextFieldW(border.units, units);
    SetTextFieldW(border.currency, currency);
    SendRecord(border, MSG_ID_CountryBorder, -1);
    return 1;
}

int32_t SendTmcMessage(uint32_t id, int32_t messageId, int32_t change, int32_t category,
                       const char16_t* roadText, const char16_t* locationText) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr || messenger->OpenConnections() == 0) return 0;
    TmcMsg tmc;
    tmc.header.id = id;
    tmc.messageId = messageId;
    tmc.change = change;
    tmc.category = category;
    SetTextFieldW(tmc.roadText, roadText);
    SetTextFieldW(tmc.locationText, locationText);
    SendRecord(tmc, id, -1);
    return 1;
}

uint8_t* CopyEventMessage(const uint8_t* message, uint32_t* length) {
    return CopyOf(message, kEventMessageBytes, length);
}
uint8_t* CopyTruckWarningMessage(const uint8_t* message, uint32_t* length) {
    return CopyOf(message, kTruckWarningBytes, length);
}

int32_t SendTripDetourExtra(const TripDetourExtra& record, int32_t src, int32_t dest) {
    uint8_t m[kTripDetourExtraBytes];
    Begin(m, sizeof m, MSG_ID_TripDetourExtra, src, dest);
    msgwire::PutI32(m + 16, record.value1);
    msgwire::PutI32(m + 20, record.value2);
    msgwire::PutI32(m + 24, record.value3);
    return SendBytes(m, sizeof m, dest);
}

void ReadTripDetourExtra(TripDetourExtra& record, const uint8_t* message, uint32_t length) {
    if (!HasId(message, length, kTripDetourExtraBytes, MSG_ID_TripDetourExtra)) return;
    record.value1 = msgwire::GetI32(message + 16);
    record.value2 = msgwire::GetI32(message + 20);
    record.value3 = msgwire::GetI32(message + 24);
}
