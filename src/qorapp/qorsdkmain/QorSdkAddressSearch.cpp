// Paged address searches for SDK clients: a city or postcode search runs on the application's address
// search session (the one the address screens use) into copies the dispatcher keeps, and each page of
// them goes back as an Address Search result.
#include <algorithm>
#include <cstring>
#include <string>

#include "app/AppSearchSession.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/PlaceText.h"
#include "msg/MsgResultSets.h"
#include "msg/SdkCore.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"

namespace {

constexpr int32_t kSearchCities = 1;
constexpr int32_t kSearchPostcodes = 2;
constexpr int32_t kSearchStreets = 3;
constexpr int32_t kSearchExtended = 4;
constexpr int32_t kFirstPageRequest = 5;
constexpr int32_t kLastPageRequest = 8;
constexpr int32_t kPageKindOffset = 4;
constexpr uint32_t kCityList = 1;
constexpr uint32_t kStreetList = 2;
constexpr uint32_t kHouseNumberList = 3;
constexpr uint32_t kTextBuffer = 64;
// The stop type whose place texts are looked up again by its position before a state comparison.
constexpr uint16_t kPlaceFromPosition = 8;
// The 8-bit texts of a row, in bytes with the terminator.
constexpr int32_t kAddressBytes = 64, kCityBytes = 32, kZipBytes = 12, kStateBytes = 4, kCountyBytes = 32;

std::string Utf8(const char16_t* text, int32_t bytes) {
    std::string out(size_t(bytes), '\0');
    WideToNarrow(text, -1, out.data(), bytes);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Letters compared without case, as far as the shorter field goes for the state's three characters.
bool SameState(const char16_t* state, const char* wanted) {
    const std::string have = Utf8(state, kStateBytes);
    if (have.size() != std::strlen(wanted)) return false;
    for (size_t i = 0; i < have.size(); ++i)
        if (std::tolower(uint8_t(have[i])) != std::tolower(uint8_t(wanted[i]))) return false;
    return true;
}

} // namespace

void QorSdkMain::OnAddressSearch(uint32_t, const SdkMessageView& message) {
    int32_t searchType = 0, latitude = 0, longitude = 0, stopType = 0, grid = 0, searchNumber = 0;
    int32_t choiceIndex = 0, maxResults = 0;
    char texts[5][kTextBuffer] = {};
    DecodeAddressSearchRequest(message.bytes, message.length, &searchType, texts[0], kTextBuffer, texts[1],
                               kTextBuffer, texts[2], kTextBuffer, texts[3], kTextBuffer, texts[4],
                               kTextBuffer, &latitude, &longitude, &stopType, &grid, &searchNumber,
                               &choiceIndex, &maxResults);
    if (searchType >= kFirstPageRequest && searchType <= kLastPageRequest) {
        SendAddressResults(searchType - kPageKindOffset, maxResults);
        return;
    }
    searchResults.RemoveAll();
    searchNext = 0;
    SearchSession* session = AppHub_GetSearchSession(owner);
    if (session && (searchType == kSearchCities || searchType == kSearchPostcodes)) {
        if (session->TargetStop() == nullptr) session->SetTargetStop(&searchStop);
        CWideString state, text;
        state.AssignNarrow(texts[3]);
        text.AssignNarrow(texts[0]);
        if (searchType == kSearchCities)
            session->StartCitySearch(state);
        else
            session->StartCityTypeAhead(text);
        CResultList* list = session->List(kCityList);
        if (list) list->StartSearch(text, true, false);
        const uint32_t n = list ? list->Items().Count() : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const StopRecord* place = SearchSession_LocationOf(list->Items().GetAt(i));
            if (place == nullptr) continue;
            auto* copy = HeapNew<StopRecord>();
            if (copy == nullptr) continue;
            StopRecord_Copy(copy, place);
            if (texts[3][0] && !SameState(copy->State, texts[3])) {
                // A place of kind 8 may carry another place's texts: its own, from its position, decide.
                if (copy->Type == kPlaceFromPosition) {
                    char16_t zip[StopRecord::kZipUnits] = {};
                    Geo_GetNearestPlaceText(copy->Longitude, copy->Latitude, copy->Grid[0], copy->Link[0],
                                            copy->City, StopRecord::kCityUnits, copy->State,
                                            StopRecord::kStateUnits, copy->County, zip, StopRecord::kZipUnits,
                                            0, SdkTripServicesInUse().geoSources);
                }
                if (copy->Type != kPlaceFromPosition || !SameState(copy->State, texts[3])) {
                    HeapDelete(copy);
                    continue;
                }
            }
            if (searchResults.Append(copy) == CPtrArray::kFailed) HeapDelete(copy);
        }
    }
    if (session && searchType == kSearchStreets) {
        searchText.AssignNarrow(texts[0]);
        searchPageSize = maxResults;
        if (session->TargetStop() == nullptr) session->SetTargetStop(&searchStop);
        if (choiceIndex >= 0) session->TakeCityResult(uint32_t(choiceIndex));
        session->StartStreetSearch(false, false);
        SendStreetCandidates(session);
        return;
    }
    if (session && searchType == kSearchExtended) {
        // The street the client chose among the candidates it was sent, which began at the list's second.
        CResultList* streets = session->List(kStreetList);
        const int64_t at = int64_t(choiceIndex) + 1;
        CResultEntry* entry = streets && at > 0 && at < int64_t(streets->Items().Count())
                                  ? streets->Items().GetAt(uint32_t(at))
                                  : nullptr;
        if (dynamic_cast<StreetResultItem*>(entry) && session->TargetStop()) {
            session->ApplyChoice(entry);
            if (session->StartHouseNumberSearch()) {
                CWideString number;
                number.AssignNarrow(std::to_string(searchNumber).c_str());
                if (CResultList* numbers = session->List(kHouseNumberList))
                    numbers->StartSearch(number, true, false);
                if (session->SelectResult(0)) {
                    auto* copy = HeapNew<StopRecord>();
                    if (copy) StopRecord_Copy(copy, session->TargetStop());
                    if (copy && searchResults.Append(copy) == CPtrArray::kFailed) HeapDelete(copy);
                }
            }
        }
    }
    // Any other type found nothing: an empty page of its kind.
    SendAddressResults(searchType, maxResults);
}

void QorSdkMain::SendStreetCandidates(SearchSession* session) {
    CResultList* streets = session->TargetStop() ? session->List(kStreetList) : nullptr;
    if (streets) streets->StartSearch(searchText, true, false);
    // The list's first entry is not a street of the client's text: the candidates begin at the second.
    for (uint32_t i = 1; streets && i < streets->Items().Count(); ++i) {
        const auto* street = dynamic_cast<const StreetResultItem*>(streets->Items().GetAt(i));
        if (street == nullptr) continue;
        auto* stop = HeapNew<StopRecord>();
        if (stop == nullptr) continue;
        ResetStopRecord(stop);
        NarrowToWide(street->streetName.GetBuffer(), -1, stop->Address, StopRecord::kAddressUnits);
        stop->Address[StopRecord::kAddressUnits - 1] = 0;
        if (searchResults.Append(stop) == CPtrArray::kFailed) HeapDelete(stop);
    }
    SendAddressResults(kSearchStreets, searchPageSize);
}

void QorSdkMain::SendAddressResults(int32_t kind, int32_t pageSize) {
    const int64_t count = int64_t(searchResults.Count());
    const int64_t first = std::clamp<int64_t>(searchNext, 0, count);
    // In 64 bits: a page size near 2^31 cannot wrap the position; one below 1 moves nothing.
    const int64_t end = pageSize > 0 ? std::min<int64_t>(first + pageSize, count) : first;
    searchNext = int32_t(end);
    ParsedMessageRegistry* registry = SdkCore::GetRegistry();
    const int32_t slot = registry ? registry->CreateParser(MSG_ID_AddressSearch) : -1;
    auto* page = registry ? dynamic_cast<AddressSearchResult*>(registry->GetQueue(slot)) : nullptr;
    if (page) {
        page->rows.RemoveAll();
        page->kind = kind;
        page->status = 0;
        page->moreFlag = end < count ? 1 : 0;
        for (int64_t i = first; i < end; ++i) {
            const StopRecord* s = searchResults.GetAt(uint32_t(i));
            if (s == nullptr) continue;
            const std::string address = Utf8(s->Address, kAddressBytes);
            if (kind == kSearchStreets) {
                AddressSearchResult_AddRow(page, 0, 0, 0, 0, 0, int32_t(i), address.c_str(), "", "", "", "");
                continue;
            }
            const std::string city = Utf8(s->City, kCityBytes), zip = Utf8(s->Zip, kZipBytes),
                              state = Utf8(s->State, kStateBytes), county = Utf8(s->County, kCountyBytes);
            AddressSearchResult_AddRow(page, s->Latitude, s->Longitude, s->Type, s->Grid[0], s->Size,
                                       int32_t(i), address.c_str(), city.c_str(), zip.c_str(), state.c_str(),
                                       county.c_str());
        }
        AddressSearchResult_Send(page, MSG_ID_AddressSearch, replyTo);
    }
    if (registry) Msg_ParserDelete(slot);
}
