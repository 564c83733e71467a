/*
 * Presents the favourites or the recent destinations as a POI set by reading the stop list afresh
 * in every operation. CategoryOf maps a stop to its category, and LoadCategories builds the tree
 * and counts the stops with that mapping. FillPOI turns one list position into a record; ReadPOI
 * and both listing methods go through it. The three searches share Search, which runs its own loop
 * and filters and differs between them only in the record type it makes. Since positions serve as
 * POI indexes and the list may change between calls, each loop copes with a read that fails.
 */
#include "poi/StopListPOISet.h"

#include <cstring>
#include <new>

#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/POINameIndex.h"
#include "poi/POISearch.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopTexts.h"

namespace {

CWideString Text(const char16_t* t) {
    CWideString s;
    s.Assign(t);
    return s;
}

struct CategoryRow {
    uint16_t id;
    uint16_t parentId;
    const char16_t* name;
    const char16_t* key;
};

// The root and the ordinary favourites share name and key, so only the id tells them apart. Each
// parent stands before its children.
constexpr CategoryRow kFavoriteRows[] = {
    {kPOIFavoritesRootId, kPOITreeRootId, u"Favorites", u"fav"},
    {kPOIFavoriteId, kPOIFavoritesRootId, u"Favorites", u"fav"},
    {kPOIHomeId, kPOIFavoritesRootId, u"Home", u"home"},
    {kPOIWorkId, kPOIFavoritesRootId, u"Work", u"work"},
};
constexpr CategoryRow kRecentRows[] = {
    {kPOIRecentsRootId, kPOITreeRootId, u"Recent Destinations", u"recent"},
    {kPOIRecentId, kPOIRecentsRootId, u"Recent Destinations", u"recent"},
};

// An unnamed stop is known by its display name.
void NameByDisplayName(StopRecord& stop, int32_t style) {
    // A stop that has a name keeps it; only the caller's copy of the record is changed, not the
    // list.
    if (stop.Name[0] != 0) return;
    char16_t name[kStopDisplayNameUnits];
    StopRecord_GetDisplayName(&stop, name, kStopDisplayNameUnits, style, true);
    // The loop copies the whole buffer, so the record's name must be at least that long.
    static_assert(kStopDisplayNameUnits <= StopRecord::kNameUnits);
    for (int32_t i = 0; i < kStopDisplayNameUnits; ++i)
        stop.Name[i] = name[i];
}

} // namespace

StopListPOISet::StopListPOISet(POISetManager* manager, int32_t listNumber, int32_t setId)
    : POISet(manager), m_info(kPOISetKindNone, setId), m_listNumber(listNumber) {
    POICategoryRef::InitRoot(m_categories);
    if (listNumber == StopList::kRecents) m_info.name = Text(u"Recent Destinations");
    if (listNumber == StopList::kFavorites) m_info.name = Text(u"Favorites");
    m_info.type = kPOISetTypeProgramMade;
    // SetList cannot have been called yet, so this counts the program's list. After SetList the
    // counts stay as they are until LoadCategories or Open runs again.
    LoadCategories();
    m_state = kPOISetOpen;
}

StopListPOISet::~StopListPOISet() = default;

// Recents ignore the code: whatever it is, the category is 2005. For favourites 0 means no
// category; such stops are still listed and found, but LoadCategories does not count them.
uint16_t StopListPOISet::CategoryOf(int32_t listNumber, uint8_t code) {
    if (listNumber == StopList::kRecents) return kPOIRecentId;
    if (listNumber != StopList::kFavorites) return 0;
    switch (code) {
    case kStopCodeOrdinary:
        return kPOIFavoriteId;
    case kStopCodeHome:
        return kPOIHomeId;
    case kStopCodeWork:
        return kPOIWorkId;
    default:
        return 0;
    }
}

StopList* StopListPOISet::List() const {
    // A list given by SetList wins whatever the list number. Otherwise the list is asked for at
    // each call and not kept, and callers must handle null.
    if (m_list) return m_list;
    if (m_listNumber != StopList::kRecents && m_listNumber != StopList::kFavorites) return nullptr;
    return StopList_Get(m_listNumber);
}

int32_t StopListPOISet::GetPOICount() {
    StopList* list = List();
    return list ? int32_t(list->Count()) : 0;
}

// Search advances the progress once per 100 stops begun, and the estimate takes such a pass for
// each area. With 250 stops and 4 areas that is (2 + 1) * 4 = 12. Null or empty areas give 0.
int32_t StopListPOISet::EstimateSearchSteps(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>*,
                                            void*) {
    const int32_t n = GetPOICount();
    if (n <= 0) return 0;
    return (n / 100 + 1) * int32_t(areas ? areas->Count() : 0);
}

// Recounts from the current list and puts the type back to program-made, even if SetType changed
// it.
bool StopListPOISet::Open(bool) {
    LoadCategories();
    m_state = kPOISetOpen;
    m_info.type = kPOISetTypeProgramMade;
    return true;
}

void StopListPOISet::LoadCategories() {
    POICategoryRef::Detach(m_categories);
    POICategory::Clear(m_categories);
    const CategoryRow* rows = nullptr;
    size_t count = 0;
    if (m_listNumber == StopList::kFavorites) {
        rows = kFavoriteRows;
        count = sizeof kFavoriteRows / sizeof kFavoriteRows[0];
    } else if (m_listNumber == StopList::kRecents) {
        rows = kRecentRows;
        count = sizeof kRecentRows / sizeof kRecentRows[0];
    }
    for (size_t i = 0; i < count; ++i) {
        POICategoryRef node;
        POICategory::CreateForType(node, rows[i].id, rows[i].parentId, Text(rows[i].name), Text(rows[i].key));
        POICategory::Merge(m_categories, node);
    }
    // Counting comes after the merges because a stop is added only to a node already found in the
    // tree.
    StopList* list = List();
    const int32_t stops = list ? int32_t(list->Count()) : 0;
    for (int32_t i = 0; i < stops; ++i) {
        StopRecord stop;
        // The count was taken before the loop, so a list that has shrunk since ends the counting
        // here.
        if (!list->GetStop(i, &stop)) break;
        const uint16_t id = CategoryOf(m_listNumber, stop.Code);
        if (id == 0) continue;
        if (POICategoryRef* node = POICategory::FindNodeById(m_categories, id)) POICategory::AddCount(*node, 1);
    }
}

// The record's poiIndex is the input. On a missing list, a negative index or a failed read the
// result is 0 and the record stays untouched; a complete record is made first and only then
// assigned.
int32_t StopListPOISet::FillPOI(POIRecord& record, int32_t) {
    POISetLockGuard hold(*this);
    StopList* list = List();
    StopRecord stop;
    ResetStopRecord(&stop);
    if (list == nullptr || record.poiIndex < 0 || !list->GetStop(record.poiIndex, &stop)) return 0;
    NameByDisplayName(stop, StopDisplayStyle::kFirstPart);
    const POIRecord made(record.poiIndex, m_info.setId, stop, CategoryOf(m_listNumber, stop.Code));
    record.Assign(made);
    return 1;
}

int32_t StopListPOISet::ReadPOI(POIDetailRecord& record, int32_t flag) {
    POIRecord standard(record.poiIndex, m_info.setId);
    if (FillPOI(standard, flag) != 1) return 0;
    record.Assign(standard);
    return 1;
}

int32_t StopListPOISet::ListPOIs(CPtrArray& out) {
    const int32_t count = GetPOICount();
    for (int32_t i = 0; i < count; ++i) {
        POIDetailRecord read(i, m_info.setId);
        // A stop that cannot be read is skipped, and the others keep their list positions as
        // indexes. The result is the length of out, including entries it held before the call.
        if (ReadPOI(read, 1) != 1) continue;
        POIDetailRecord* copy = new POIDetailRecord(read);
        if (copy && out.Append(copy) == CPtrArray::kFailed) delete copy;
    }
    return int32_t(out.Count());
}

int32_t StopListPOISet::ListPOIsBrief(CPtrArray& out) {
    const int32_t count = GetPOICount();
    for (int32_t i = 0; i < count; ++i) {
        POIRecord read(i, m_info.setId);
        if (FillPOI(read, 1) != 1) continue;
        POIRecord* copy = new POIRecord(i, m_info.setId);
        if (copy == nullptr) continue;
        copy->Assign(read);
        // A list that refuses the record has not taken it over, so it is freed here.
        if (out.Append(copy) == CPtrArray::kFailed) delete copy;
    }
    return int32_t(out.Count());
}

int32_t StopListPOISet::Search(POISearchRequest* request, int slot) {
    if (request == nullptr || request->results == nullptr || request->params == nullptr) return 0;
    POISearchParams& params = *request->params;
    StopList* list = List();
    const int32_t stops = list ? int32_t(list->Count()) : 0;
    constexpr int32_t kQueryBytes = 127;
    char query[kQueryBytes + 1] = "";
    const char* narrow = params.query.GetNarrowText();
    if (narrow) {
        // Looking at 128 bytes at most is enough to tell that a query is too long, without walking
        // all of it.
        size_t n = strnlen(narrow, kQueryBytes + 1);
        // A long query is cut between UTF-8 characters. If a two-byte character fills bytes 126
        // and 127, narrow[127] is a continuation byte, so n drops from 127 to 126 and the whole
        // character goes.
        if (n > size_t(kQueryBytes)) {
            n = kQueryBytes;
            while (n > 0 && (uint8_t(narrow[n]) & 0xC0) == 0x80) --n;
        }
        std::memcpy(query, narrow, n);
        query[n] = 0;
    }
    // Counts characters, not bytes, by skipping continuation bytes: "Zoë" is 4 bytes but 3
    // characters.
    int32_t queryChars = 0;
    for (const char* c = query; *c; ++c)
        if ((uint8_t(*c) & 0xC0) != 0x80) ++queryChars;
    // The region filter names a jurisdiction; a stop's State is text of the current country.
    const region::RegionTables* tables = nullptr;
    char country[16] = "";
    if (params.stateFilter != 0 && (tables = m_tables ? m_tables : GetRegionTables()))
        tables->GetCurrentCountryName(country, int32_t(sizeof country));
    // A null or empty filter list lets everything through. A favourite of category 0 therefore
    // passes without type codes, but not when the codes name only real categories.
    auto holds = [](const auto* list, auto value) {
        if (list == nullptr || list->Count() == 0) return true;
        for (uint32_t i = 0; i < list->Count(); ++i)
            if ((*list)[i] == value) return true;
        return false;
    };
    for (int32_t i = 0; i < stops; ++i) {
        if (params.reportProgress && request->progress && i % 100 == 0) request->progress->Advance(1);
        StopRecord stop;
        ResetStopRecord(&stop);
        if (!list->GetStop(i, &stop)) break;
        const uint16_t category = CategoryOf(m_listNumber, stop.Code);
        if (!holds(request->areas, uint32_t(stop.Grid[0])) || !holds(request->typeCodes, category)) continue;
        // The stop's own name is matched, before any display name is filled in, so an unnamed stop
        // fails every non-empty query.
        if (query[0]) {
            char name[kPOINameBytes];
            WideToNarrow(stop.Name, -1, name, int32_t(sizeof name));
            if (name[0] == 0 ||
                !POINameIndex::MatchName(name, query, queryChars, params.matchMode != kPOIMatchPrefixWithBuckets, true))
                continue;
        }
        double distance = kPOINoDistance;
        bool measured = false;
        if (params.radiusOn && params.radius > 0) {
            measured = true;
            // Only stops that passed the area, category and name filters count as radius rejects;
            // the state filter comes later and adds none.
            if (!POISearch_InRadius(stop.Longitude, stop.Latitude, params.centreX, params.centreY, params.radius,
                                    &distance)) {
                ++params.radiusRejects;
                continue;
            }
        }
        // With a state filter set, a stop without State text is dropped, and without region tables
        // every stop is. An empty country name is passed as null.
        if (params.stateFilter != 0 &&
            (tables == nullptr || stop.State[0] == 0 ||
             tables->FindJurisdiction(country[0] ? country : nullptr, stop.State, region::kFormAutomatic,
                                      region::kSpaceAutomatic) != params.stateFilter))
            continue;
        // Filled in after the filters, so the work is done only for hits. The style differs from
        // FillPOI's, so the same unnamed stop may read differently in a listing.
        if (request->wantName) NameByDisplayName(stop, StopDisplayStyle::kNameAddressPlace);
        POIPlainRecord* record = nullptr;
        if (slot == 44) {
            record = new POIRecord(i, m_info.setId, stop, category);
        } else if (slot == 45) {
            record = new POINamedRecord(i, m_info.setId, stop, category);
        } else if ((record = new POIPlainRecord(i, m_info.setId))) {
            // This constructor takes only the index and the set, so the category, position and
            // grid are copied by hand.
            record->typeCode = category;
            record->x = stop.Longitude;
            record->y = stop.Latitude;
            record->gridId = stop.Grid[0];
        }
        if (record == nullptr) continue;
        // The distance written by the radius test is reused; without that test it is computed from
        // the origin point.
        if (request->wantDistance)
            record->SetDistance(measured ? distance
                                         : GeoDistance(stop.Longitude, stop.Latitude, params.originX, params.originY, 0));
        if (request->results->Append(record) == CPtrArray::kFailed) delete record;
    }
    // Counts everything in the results, including records that were there before this call.
    return int32_t(request->results->Count());
}

int32_t StopListPOISet::SearchFull(POISearchRequest* request) {
    return Search(request, 44);
}

int32_t StopListPOISet::SearchNamed(POISearchRequest* request) {
    return Search(request, 45);
}

// Any slot other than 44 and 45 takes the plain branch of Search.
int32_t StopListPOISet::SearchPlain(POISearchRequest* request) {
    return Search(request, 46);
}
