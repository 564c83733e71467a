// Addresses for SDK clients: Reverse Geocode answers the address at a coordinate, Request Geocode the
// coordinate of an address as Generic Information 9 with a result code.
#include "qorapp/qorsdkmain/QorSdkGeocode.h"

#include <cstdio>
#include <cstring>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/address/StopSnap.h"
#include "msg/MsgRecords.h"
#include "msg/MsgResultSets.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

// Offsets count from the first byte of the message, header included, because the view holds the
// whole message. The two requests are different messages, so a latitude and a house number can
// both stand at 16.
constexpr uint32_t kLatitudeAt = 16;
constexpr uint32_t kLongitudeAt = 20;
constexpr uint32_t kHouseNumberAt = 16;
// Snapping fills the place texts (1) and the street with its house number (2).
constexpr uint32_t kSnapFillAll = 3;
// The narrowed texts of a reverse geocode, in bytes with the terminator.
constexpr int32_t kAddressBytes = 128, kCityBytes = 64, kStateBytes = 8, kZipBytes = 24, kCountyBytes = 64;
constexpr int32_t kNameBytes = 256 * 4;
constexpr int32_t kCountryNameBytes = 99;
constexpr int32_t kNumberTextUnits = 16;

// A wide field from a message text, cut to the field.
void CopyField(char16_t* to, int32_t units, const MsgString& from) {
    // A null buffer gives an empty field. At most units - 1 characters are copied, so the
    // terminator fits even when the text is cut.
    const char16_t* text = from.text.GetBuffer();
    int32_t i = 0;
    for (; text && text[i] && i < units - 1; ++i)
        to[i] = text[i];
    to[i] = 0;
}

// The string is first given the size of the whole field so that the conversion can write into it,
// then cut at the first zero. Without that cut the padding would stay in the string, and empty()
// and the joins in OnRequestGeocode would go wrong.
std::string Narrow(const char16_t* text, int32_t bytes) {
    std::string out(size_t(bytes), '\0');
    WideToNarrow(text, -1, out.data(), bytes);
    out.resize(std::strlen(out.c_str()));
    return out;
}

} // namespace

void SdkStreetWithNumber(const region::RegionTables* tables, StopRecord* stop, int32_t number) {
    bool streetFirst = true;
    if (tables) {
        char country[kCountryNameBytes] = {};
        tables->GetCurrentCountryName(country, sizeof country);
        const bool known = tables->IsKnownCountryCode(country) != 0;
        // The stop's State is looked up as an abbreviation when the tables know the current
        // country's code, and in the state form when they do not.
        const int32_t kind = known ? region::kFormAbbrev : region::kFormState;
        const int32_t found = tables->FindJurisdiction(country, stop->State, kind, region::kSpaceCountry);
        // A State that is not found falls back on the country: the street goes first when its code
        // is known, the number when it is not.
        streetFirst = found >= 1 ? tables->IsNumberAfterStreet(found) != 0 : known;
    }
    // The loop at the end writes into stop->Address from its start, so the street has to be read
    // from a copy. The last unit is zeroed because the copied field might fill the array without a
    // terminator.
    char16_t street[StopRecord::kAddressUnits];
    std::memcpy(street, stop->Address, sizeof street);
    street[StopRecord::kAddressUnits - 1] = 0;
    // The longest int32_t, "-2147483648", takes 11 characters and a terminator, so 16 hold any
    // number. numberText starts zeroed, which terminates it after the digit loop.
    char digits[kNumberTextUnits];
    std::snprintf(digits, sizeof digits, "%d", int(number));
    char16_t numberText[kNumberTextUnits] = {};
    for (int i = 0; digits[i]; ++i)
        numberText[i] = char16_t(digits[i]);
    const char16_t* parts[3] = {numberText, u" ", street};
    if (streetFirst) {
        parts[0] = street;
        parts[2] = numberText;
    }
    // Cut to the field's 63 characters.
    int32_t at = 0;
    // The position runs on across the three parts: 12 and "Main St" give "12" at 0, the space at
    // 2, the street from 3 and the terminator at 10. When the street goes first and already fills
    // 63 characters, the number is what gets lost.
    for (const char16_t* part : parts)
        for (int32_t i = 0; part[i] && at < StopRecord::kAddressUnits - 1; ++i)
            stop->Address[at++] = part[i];
    stop->Address[at] = 0;
}

void QorSdkMain::OnReverseGeocode(uint32_t, const SdkMessageView& message) {
    // A request cut before its coordinates asks about (0, 0), which nothing snaps to.
    const int32_t latitude =
        message.length >= kLatitudeAt + 4 ? msgwire::GetI32(message.bytes + kLatitudeAt) : 0;
    const int32_t longitude =
        message.length >= kLongitudeAt + 4 ? msgwire::GetI32(message.bytes + kLongitudeAt) : 0;
    StopRecord stop;
    ResetStopRecord(&stop);
    int32_t house = 0;
    // The snap takes the longitude first, while the request and the reply carry the latitude
    // first.
    if (Geo_SnapStopToLink(longitude, latitude, &stop, kSnapFillAll, &house,
                           SdkTripServicesInUse().geoSources) <= 0) {
        // Whatever a failed snap left in the record is dropped, so the client still gets an
        // answer: its own coordinates with house number 0 and a cleared place.
        ResetStopRecord(&stop);
        house = 0;
    }
    const std::string address = Narrow(stop.Address, kAddressBytes), city = Narrow(stop.City, kCityBytes),
                      state = Narrow(stop.State, kStateBytes), zip = Narrow(stop.Zip, kZipBytes),
                      county = Narrow(stop.County, kCountyBytes);
    // The reply is built from pointers into the strings above. They are named locals so that they
    // live until the send has returned.
    const ReverseGeocodeMsg reply(latitude, longitude, house, address.c_str(), city.c_str(), state.c_str(),
                                  zip.c_str(), county.c_str());
    SendReverseGeocodeReply(reply, replyTo);
}

void QorSdkMain::OnRequestGeocode(uint32_t, const SdkMessageView& message) {
    // The length is tested first because the id is read out of the header. A message that fails
    // either test gets no answer.
    if (message.length < kMsgHeaderBytes || MsgId(message.bytes) != MSG_ID_RequestGeocode) return;
    const int32_t house =
        message.length >= kHouseNumberAt + 4 ? msgwire::GetI32(message.bytes + kHouseNumberAt) : 0;
    GeocodeRequestRecord request;
    // A message that ends at or before the texts leaves the request as constructed; the geocoding
    // and the answer still take place.
    if (message.length > kGeocodeRequestTextsStart)
        request.Read(message.bytes + kGeocodeRequestTextsStart, message.bytes + message.length);
    StopRecord stop;
    ResetStopRecord(&stop);
    CopyField(stop.Name, StopRecord::kNameUnits, request.name);
    CopyField(stop.Address, StopRecord::kAddressUnits, request.address);
    CopyField(stop.City, StopRecord::kCityUnits, request.city);
    CopyField(stop.State, StopRecord::kStateUnits, request.state);
    CopyField(stop.Zip, StopRecord::kZipUnits, request.postcode);
    CopyField(stop.County, StopRecord::kCountyUnits, request.county);
    // This has to follow the copies, since the function reads State to choose the order and
    // rewrites Address. A house number of 0 counts as none and leaves the street as sent.
    if (house != 0) SdkStreetWithNumber(GetRegionTables(), &stop, house);

    int32_t count = 0;
    uint32_t first = 0, second = 0;
    const int32_t located =
        Geo_GeocodeStop(&stop, &count, &first, &second, SdkTripServicesInUse().geoSources);
    // The code starts as located and is changed by the outcome. With a result of 0, two or more
    // matches make it 255. With -1, any nonzero coordinate makes it 11 whatever the quality words
    // say; if both are zero, a quality code of 0 becomes 2 and other codes stay.
    int32_t code = SdkStopCode::kLocated;
    if (located != 0) {
        code = GeocodeResultCode(first, second);
        if (located == -1) {
            if (stop.Latitude != 0 || stop.Longitude != 0)
                code = SdkStopCode::kOffMap;
            else if (code == SdkStopCode::kLocated)
                code = SdkStopCode::kNoCoordinates;
        }
    } else if (count >= 2) {
        code = SdkStopCode::kCandidates;
    }
    // A place counts as located only with both coordinates nonzero, otherwise the code becomes 14.
    // Candidates (255) are past this test and keep their code.
    if (code == SdkStopCode::kLocated && (stop.Latitude == 0 || stop.Longitude == 0))
        code = SdkStopCode::kUnusable;

    ParsedMessageRegistry* registry = SdkCore::GetRegistry();
    const int32_t slot = registry ? registry->CreateParser(MSG_ID_GenericInformation) : -1;
    auto* reply = registry ? dynamic_cast<GenericInformationResult*>(registry->GetQueue(slot)) : nullptr;
    // The reply is null without a registry or when the slot holds another type of result; no
    // answer is sent then.
    if (reply) {
        reply->rows.RemoveAll();
        reply->infoId = kSdkInfoGeocode;
        reply->infoValue = code;
        // A request names no place: the answer names the address found, as a route's stop does.
        std::string name = Narrow(stop.Name, kNameBytes);
        // An address "12 Main St" with zip "12345" and city "Springfield" reads "12 Main St |
        // 12345 Springfield"; without the zip it reads "12 Main St | Springfield". For other codes
        // an empty name stays empty.
        if (name.empty() && code == SdkStopCode::kLocated) {
            const std::string zip = Narrow(stop.Zip, kZipBytes), city = Narrow(stop.City, kCityBytes);
            name = Narrow(stop.Address, kAddressBytes) + " | " + zip + (zip.empty() ? "" : " ") + city;
        }
        GenericInformation_AddRow(reply, stop.Latitude, stop.Longitude, 0, 0, 0, 0, name.c_str(), "");
        GenericInformation_Send(reply, replyTo, -1);
    }
    // This stands outside the reply test so that the slot is given back also when no answer could
    // be built.
    if (registry) Msg_ParserDelete(slot);
}
