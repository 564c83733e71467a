// Place searches for SDK clients: a POI Search request starts a search over every POI set (a circle
// around a centre, or the cells along the route ahead) on the dispatcher's own search object, and each
// page of its results goes back as a POI Search result; Generic Information 4 lists the categories a
// client may search.
//
// The dispatcher owns one search object for every client request: a new search resets and reuses it,
// pages read it, so the results a page shows are always the ones the last search found, whether or not
// the POI screens are open.
#include <algorithm>
#include <cstring>

#include "dqorutil/CWideString.h"
#include "gpsdata/GPSData.h"
#include "msg/MsgResultSets.h"
#include "msg/SdkCore.h"
#include "poi/POICategory.h"
#include "poi/POIModule.h"
#include "poi/POIRecords.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "qorapp/qorsdkmain/QorSdkPoi.h"
#include "region/RegionFunctions.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripOptions.h"

namespace {

constexpr int32_t kKilometres = 1;
constexpr uint32_t kRouteCellsGrowBy = 50;
constexpr uint32_t kCategoryIdsGrowBy = 64;
// The region code of a row: at most six characters.
constexpr size_t kRegionCodeChars = 6;
constexpr int32_t kResultStatus = 0;
// The name filter matches anywhere in a place's name.
constexpr int32_t kNameFilterMode = kPOIMatchAnywhere;

POISetManager* ProgramManager() {
    return POISetManager_Get();
}

int ProgramPosition(int32_t* lon, int32_t* lat) {
    double course = 0;
    return GpsData_GetPositionOrLast(lon, lat, &course, 1);
}

// The guidance keeps no cell list of the route ahead yet: without cells nothing is searched.
bool ProgramRouteCells(int32_t, int32_t, double, int32_t, CDynArray<uint32_t>&) {
    return false;
}

int32_t ProgramDistUnits() {
    return TripApi_GetOption(TripManager::kCurrentTrip, TripOption::kDistUnits);
}

constexpr SdkPoiServices kProgramServices{&ProgramManager, &ProgramPosition, &ProgramRouteCells,
                                          &ProgramDistUnits};
const SdkPoiServices* g_services = &kProgramServices;

bool IsCircle(int32_t searchType) {
    return searchType == SdkPoiArea::kCircle || searchType == SdkPoiArea::kCircleToo3 ||
           searchType == SdkPoiArea::kCircleToo4 || searchType == SdkPoiArea::kCircleToo5;
}

// The 8-bit text of a record's field (empty for a record that carries none).
const char* Field(const POIPlainRecord* record, char code) {
    const char* text = record->GetField(code);
    return text ? text : "";
}

} // namespace

void QorSdkMain_SetPoiServices(const SdkPoiServices* services) {
    g_services = services ? services : &kProgramServices;
}

void QorSdkMain::ResetPoiSearch() {
    poiNext = 0;
    if (poiSearch) poiSearch->Reset();
}

void QorSdkMain::OnPOISearch(uint32_t, const SdkMessageView& message) {
    char name[kPoiNameBufferBytes];
    int32_t categoryId = 0, radius = 0, pageSize = 0, latitude = 0, longitude = 0;
    int32_t searchType = 0, requestKind = 0;
    DecodePoiSearchRequest(message.bytes, message.length, name, sizeof name, &categoryId, &radius, &pageSize,
                           &latitude, &longitude, &searchType, &requestKind);
    if (requestKind == kPoiNextPage) {
        SendPOIResults(pageSize);
        return;
    }
    POISetManager* manager = g_services->manager ? g_services->manager() : nullptr;
    if (poiSearch == nullptr && manager) poiSearch = manager->CreateSearch();
    poiNext = 0;
    if (poiSearch && (IsCircle(searchType) || searchType == SdkPoiArea::kAlongRoute)) {
        CWideString filter;
        filter.AssignNarrow(name);
        poiSearch->Reset();
        poiSearch->SetCategory(uint16_t(categoryId));
        poiSearch->SetQuery(filter, kNameFilterMode);
        poiSearch->SetWiden(false);
        // Every place the area holds, nearest first: the pages cut them, not the search.
        poiSearch->SetLimit(0);
        bool located = true;
        if (latitude == kSdkOwnPosition || longitude == kSdkOwnPosition) {
            latitude = longitude = 0;
            located = g_services->position && g_services->position(&longitude, &latitude) != 0;
        }
        const int32_t units = g_services->distUnits ? g_services->distUnits() : 0;
        if (!located) {
            // No position at all: a circle around (0, 0) would be no circle, and the search would
            // answer every place of every set.
        } else if (searchType == SdkPoiArea::kAlongRoute) {
            CDynArray<uint32_t> cells(kRouteCellsGrowBy);
            if (g_services->routeCells &&
                g_services->routeCells(longitude, latitude, double(radius), units, cells) &&
                cells.Count() > 0) {
                poiSearch->SetSearchAreas(cells);
                poiSearch->SetReferencePoint(longitude, latitude);
                poiSearch->Start(true, nullptr, true);
            }
        } else {
            double miles = double(radius);
            if (units == kKilometres) miles *= kSdkMilesPerKilometre;
            poiSearch->SetCircle(longitude, latitude, miles);
            poiSearch->SetReferencePoint(longitude, latitude);
            poiSearch->Start(true, nullptr, true);
        }
    }
    SendPOIResults(pageSize);
}

void QorSdkMain::SendPOIResults(int32_t pageSize) {
    const int64_t count = poiSearch ? int64_t(poiSearch->GetCount()) : 0;
    const int64_t first = std::clamp<int64_t>(poiNext, 0, count);
    // In 64 bits, so that a page size near 2^31 cannot wrap the position; a page size below 1 moves
    // nothing and tells whether results remain.
    int64_t end = first;
    if (pageSize > 0) end = std::min<int64_t>(first + pageSize, count);
    poiNext = int32_t(end);
    const int32_t more = end < count ? 1 : 0;

    ParsedMessageRegistry* registry = SdkCore::GetRegistry();
    const int32_t slot = registry ? registry->CreateParser(MSG_ID_PoiSearch) : -1;
    auto* page = registry ? dynamic_cast<PoiSearchResult*>(registry->GetQueue(slot)) : nullptr;
    if (page == nullptr) {
        if (registry) Msg_ParserDelete(slot);
        return;
    }
    page->status = kResultStatus;
    page->moreFlag = more;
    page->rows.RemoveAll();
    POICategoryRef root;
    if (const POICategoryRef* shared = POICategoryTree_GetRoot()) root = *shared;
    POISetManager* manager = g_services->manager ? g_services->manager() : nullptr;
    if (poiSearch) poiSearch->LockResults();
    for (int64_t i = first; poiSearch && i < end; ++i) {
        const POIPlainRecord* record = poiSearch->GetResultAt(uint32_t(i));
        if (record == nullptr) continue;
        POICategoryRef category;
        const int32_t number = manager && manager->GetCategory(record->typeCode, category)
                                   ? int32_t(category->GetParentId())
                                   : 0;
        char abbrev[kRegionLocalAbbrevBytes] = {};
        Region_GetLocalAbbrev(record->stateCode, record->countryCode, abbrev);
        abbrev[std::min(kRegionCodeChars, sizeof abbrev - 1)] = 0;
        const auto* named = dynamic_cast<const POINamedRecord*>(record);
        const double distance = named ? named->distance : kPOINoDistance;
        PoiSearchResult_AddRow(page, named && named->Name() ? named->Name() : "", Field(record, 'A'),
                               Field(record, 'C'), Field(record, 'J'), Field(record, 'Z'), abbrev, record->y,
                               record->x, Field(record, 'P'), Field(record, 'M'), number, distance);
    }
    if (poiSearch) poiSearch->UnlockResults();
    PoiSearchResult_Send(page, replyTo);
    Msg_ParserDelete(slot);
}

void QorSdkMain::AnswerPoiCategories(GenericInformationResult* reply) {
    POISetManager* manager = g_services->manager ? g_services->manager() : nullptr;
    if (manager == nullptr) return;
    const POICategoryRef tree = manager->GetCategoryTree(1);
    CDynArray<uint16_t> ids(kCategoryIdsGrowBy);
    POICategory::CollectIds(tree, ids);
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        POICategoryRef category;
        // The tree's root (every category) has no name of its own.
        if (ids[i] == kPOITreeRootId || !manager->GetCategory(ids[i], category)) continue;
        const CWideString text = category->TranslatedName();
        const char* narrow = text.GetNarrowText();
        GenericInformation_AddRow(reply, int32_t(ids[i]), 0, 0, 0, 0, 0, narrow ? narrow : "", "");
    }
}
