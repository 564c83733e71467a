/*
 * Runs the POI screens' shared state: it turns a centre or the current position into a configured
 * search, keeps two category lists rebuilt on demand, and converts found POIs into stops. The
 * search object is created in the constructor and reconfigured by each search, while its results
 * are read back later under its lock. Position data arrives through callbacks that may be unset,
 * so the code has an answer for their absence. The sub-category list depends on the public
 * category field, which has to be set before that list is refreshed.
 */
#include "poi/PoiSearchSession.h"

#include <cmath>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/GeoMath.h"
#include "geocode/address/StopSnap.h"
#include "poi/POISetManager.h"

namespace {

namespace PS = PoiSession;

constexpr double kFullCircle = 360.0;
constexpr double kQuarterTurns = 270.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kCityChars = 31;
constexpr int32_t kStateChars = 3;
constexpr int32_t kCountyChars = 31;
constexpr int32_t kZipChars = 11;
constexpr int32_t kLoadFlag = 1;
constexpr uint32_t kLinkBits = 0xFFFF;

// Answers the given default when there is no configuration store as well.
int32_t SettingOr(const char* section, const char* key, int32_t missing) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : missing;
}

// Writes up to chars characters plus a terminator, so the target needs room for chars + 1: a limit
// of 11 can touch 12 elements. An empty source leaves an empty target.
void CopyField(char16_t* to, const char16_t* from, int32_t chars) {
    int32_t i = 0;
    for (; i < chars && from[i]; ++i)
        to[i] = from[i];
    to[i] = 0;
}

} // namespace

// The search is requested once, here. If no manager exists at this moment m_search stays null, and
// later calls to Search return without doing anything even if a manager has appeared since.
PoiSearchSession::PoiSearchSession(const PoiSearchSessionSources& sources) : m_sources(sources) {
    POICategoryRef::InitRoot(m_categoryList);
    POICategoryRef::SetToModuleRoot(m_subCategoryList);
    if (POISetManager* manager = Manager()) m_search = manager->CreateSearch();
}

PoiSearchSession::~PoiSearchSession() {
    if (m_search) POISearchWrapper::Release(m_search, false);
    delete m_selected;
    ClearTapped();
}

// Looked up at each call rather than stored, so a manager given in the sources takes precedence
// and the program's is fetched afresh.
POISetManager* PoiSearchSession::Manager() const {
    return m_sources.manager ? m_sources.manager : POISetManager_Get();
}

void PoiSearchSession::ClearTapped() {
    m_tapped.Clear();
}

// The first source that answers wins. The first two callbacks take latitude before longitude and
// the last takes longitude first; all are plain int32_t pointers, so a mix-up would compile
// unnoticed.
bool PoiSearchSession::Position(int32_t* lon, int32_t* lat, double* course) const {
    void* c = m_sources.context;
    if (m_sources.getPosition && m_sources.getPosition(lat, lon, course, c)) return true;
    if (m_sources.getExternalPosition && m_sources.getExternalPosition(lat, lon, course, c)) return true;
    return m_sources.getLastKnownPosition && m_sources.getLastKnownPosition(lon, lat, course, c);
}

StopRecord PoiSearchSession::CurrentPosition(double* course) const {
    StopRecord stop;
    ResetStopRecord(&stop);
    int32_t lon = 0, lat = 0;
    double heading = 0;
    if (Position(&lon, &lat, &heading)) {
        stop.Longitude = lon;
        stop.Latitude = lat;
    }
    if (course) *course = heading;
    return stop;
}

// An unset callback counts as a no. Search does not ask this itself; callers check it before
// offering a route search.
bool PoiSearchSession::CanSearchAlongRoute() const {
    void* c = m_sources.context;
    return m_sources.hasFix && m_sources.hasFix(c) && m_sources.routeCalculated &&
           m_sources.routeCalculated(c);
}

void PoiSearchSession::Search(const StopRecord& centre, uint16_t categoryId, const CWideString& name,
                              bool alongRoute, int32_t matchMode, bool overTheAirOnly,
                              const POIProgressSpec* spec) {
    POISetManager* manager = Manager();
    if (m_search == nullptr || manager == nullptr) return;
    void* c = m_sources.context;
    const int32_t units = m_sources.currentTripExists && m_sources.currentTripExists(c)
                              ? SettingOr("User Settings", "DistUnits", 0)
                              : 0;
    // Comes before the route cells are collected, so a route search that finds none leaves the
    // search reset and not started.
    m_search->Reset();
    if (alongRoute) {
        CDynArray<uint32_t> cells(PS::kRouteCellsGrowBy);
        // The look-ahead is 20 in the units the user reads distances in (units only name them here).
        (void)units;
        const bool haveManager =
            m_sources.collectRouteCells &&
            m_sources.collectRouteCells(centre.Longitude, centre.Latitude, PS::kRouteLookAhead, cells, c);
        // Without cells the search would have neither areas nor a circle and answer every POI of every
        // set as lying along the route: nothing is started.
        if (!haveManager || cells.Count() == 0) return;
        m_search->SetSearchAreas(cells);
        m_search->SetReferencePoint(centre.Longitude, centre.Latitude);
    } else {
        m_search->SetCircle(centre.Longitude, centre.Latitude, PS::kNearRadiusMiles);
        m_search->SetWiden(true);
        m_search->SetReferencePoint(centre.Longitude, centre.Latitude);
    }
    CDynArray<uint16_t> ids(8);
    manager->CollectCategoryIds(PS::kOfferedCategoryBits, ids, categoryId);
    m_search->SetCategories(ids, false);
    m_search->SetQuery(name, matchMode);
    // This choice has the last word on widening: an over-the-air search turns it off although the
    // circle branch above turned it on, and a route search gets it turned on here.
    if (overTheAirOnly) {
        m_search->SetWiden(false);
        m_search->SetSetTypeFilter(PS::kOverTheAirFilter);
        m_search->AddSearchArea(kPOIWholeSetArea);
    } else {
        m_search->SetWiden(true);
        m_search->SetSetTypeFilter(PS::kStandardFilter);
    }
    m_search->SetResultsChangedEvent(PS::kResultsChangedEvent);
    const int32_t limit = SettingOr("POI", "StandardResultsLimit", 0);
    // A missing, zero or negative setting gives 50 results; a setting of 200 is taken as it is.
    m_search->SetLimit(limit > 0 ? limit : PS::kDefaultResultsLimit);
    // Last, because everything set above is input to the search that begins here.
    m_search->Start(true, spec, false);
}

void PoiSearchSession::SearchNearPosition(uint16_t categoryId, const CWideString& name, int32_t matchMode,
                                          bool overTheAirOnly, const POIProgressSpec* spec) {
    Search(CurrentPosition(), categoryId, name, false, matchMode, overTheAirOnly, spec);
}

void PoiSearchSession::SearchAlongRoute(uint16_t categoryId, const CWideString& name, int32_t matchMode,
                                        const POIProgressSpec* spec) {
    Search(CurrentPosition(), categoryId, name, true, matchMode, false, spec);
}

// Does nothing while revision and both flags match the last build. Without a manager the old list
// and key stay, so the next call tries again.
void PoiSearchSession::RefreshCategoryList(int32_t revision, uint8_t anyEntries, uint8_t keepEmpty) {
    if (m_categoryKey.Same(revision, anyEntries, keepEmpty)) return;
    POISetManager* manager = Manager();
    if (manager == nullptr) return;
    POICategoryRef list = manager->GetCategoryTree(0);
    POICategory::SetAnyFlag(list, anyEntries);
    if (!keepEmpty) POICategory::PruneEmpty(list);
    POICategory::PruneByType(list, PS::kOfferedCategoryBits);
    m_categoryList = list;
    // Braces follow ListKey's field order, keepEmpty before anyEntries, while Same takes them the
    // other way round. With anyEntries 1 and keepEmpty 0 the key holds {revision, 0, 1, true}.
    m_categoryKey = ListKey{revision, keepEmpty, anyEntries, true};
}

void PoiSearchSession::RefreshSubCategoryList(int32_t revision, uint8_t anyEntries, uint8_t keepEmpty) {
    // The key does not contain the category, so the list's own id is compared too; changing
    // category forces a rebuild at the same revision.
    if (m_subCategoryKey.Same(revision, anyEntries, keepEmpty) && m_subCategoryList.Id() == category) return;
    POISetManager* manager = Manager();
    if (manager == nullptr) return;
    const POICategoryRef tree = manager->GetCategoryTree(0);
    POICategoryRef list;
    // A category that is not in the tree falls back to the module root instead of leaving a null
    // list.
    if (!POICategory::FindById(tree, category, list, false) || list.IsNull())
        POICategoryRef::SetToModuleRoot(list);
    POICategory::SetAnyFlag(list, anyEntries);
    if (!keepEmpty) POICategory::PruneEmpty(list);
    POICategory::PruneByType(list, PS::kOfferedCategoryBits);
    m_subCategoryList = list;
    m_subCategoryKey = ListKey{revision, keepEmpty, anyEntries, true};
}

double PoiSearchSession::GetRelativeBearing(int32_t i) {
    if (m_search == nullptr || i < 0) return PS::kNoBearing;
    int32_t x = 0, y = 0;
    // The coordinates are copied out under the lock; after unlocking, result is compared with null
    // but no longer dereferenced.
    m_search->LockResults();
    const POIPlainRecord* result =
        uint32_t(i) < m_search->GetCount() ? m_search->GetResultAt(uint32_t(i)) : nullptr;
    if (result) {
        x = result->x;
        y = result->y;
    }
    m_search->UnlockResults();
    if (result == nullptr) return PS::kNoBearing;
    int32_t lon = 0, lat = 0;
    double course = 0;
    if (!Position(&lon, &lat, &course) || !std::isfinite(course)) return PS::kNoBearing;
    const double a = GeoAngle({lon, lat}, {x, y});
    // Amounts to 90 - course - a, with a converted from radians to degrees. Course 135 and a = 0
    // give 225 - 270 = -45, which becomes 315 below.
    double value = (kFullCircle - course) - kQuarterTurns - a * 180.0 * (1.0 / kPi);
    // Courses far outside a turn come back into it in one step, not a loop of turns.
    value = std::fmod(value, kFullCircle);
    // fmod keeps the sign of its dividend, so a negative value needs one turn added.
    if (value < 0) value += kFullCircle;
    // A tiny negative value plus 360 can round to exactly 360, which would break the half-open
    // range.
    if (value >= kFullCircle) value = 0;
    return value;
}

// Keeps its own copy of the record. Pointers obtained earlier from SelectedPOI are invalid
// afterwards.
void PoiSearchSession::SetSelectedPOI(const POIRecord& record) {
    delete m_selected;
    m_selected = new POIRecord();
    if (m_selected) m_selected->Assign(record);
}

void PoiSearchSession::ClearSelectedPOI() {
    delete m_selected;
    // Keeps the destructor and the next selection from deleting the same record twice.
    m_selected = nullptr;
}

// When nothing is collected the previous tapped list stays and its count is returned. The event
// goes out in either case, if there is a bus.
int32_t PoiSearchSession::CollectTappedPOIs(int32_t item) {
    if (m_sources.collectTapped) {
        POIRecordList<POINamedRecord> taken{8};
        if (m_sources.collectTapped(item, taken, m_sources.context)) {
            ClearTapped();
            for (uint32_t i = 0; i < taken.Count(); ++i)
                m_tapped.Append(taken.GetAt(i));
            // The records now belong to m_tapped; emptying the pointer array keeps the temporary
            // list from deleting them too.
            taken.Items().SetCount(0);
        }
    }
    if (CEventBus* bus = GetEventBus()) bus->Send(PS::kTappedEvent, nullptr);
    return int32_t(m_tapped.Count());
}

// The answer is the same constant on all paths, so it tells nothing about success.
int32_t PoiSearchSession::MakeStop(const POIRecord& record, StopRecord* out) {
    if (out == nullptr) return PS::kMakeStopAnswer;
    // The record is whole already: its own texts, without loading it again from the program's
    // manager (which need not be the one searched).
    POIRecord::FillStop(out, record, m_sources.geo.links);
    // A scratch stop receives the lookup, so a failed one leaves the texts from FillStop
    // untouched. FillStop has to run first, since the lookup uses the grid, link and coordinates
    // it wrote.
    StopRecord place;
    ResetStopRecord(&place);
    // The low 16 bits of the link are passed on: 0x00120034 becomes 0x34.
    if (Geo_FillStopPlaceFromLink(out->Grid[0], int32_t(uint32_t(out->Link[0]) & kLinkBits), &place, false,
                                  out->Longitude, out->Latitude, m_sources.geo) > 0) {
        CopyField(out->City, place.City, kCityChars);
        CopyField(out->State, place.State, kStateChars);
        CopyField(out->County, place.County, kCountyChars);
        CopyField(out->Zip, place.Zip, kZipChars);
    }
    return PS::kMakeStopAnswer;
}

int32_t PoiSearchSession::MakeStopFromPOI(const POIPlainRecord* entry, StopRecord* out) {
    if (out == nullptr) return PS::kMakeStopAnswer;
    // Reset before the other checks, so a null entry, an absent manager or a failed load leaves a
    // blank stop and no old data.
    ResetStopRecord(out);
    POISetManager* manager = Manager();
    if (entry == nullptr || manager == nullptr) return PS::kMakeStopAnswer;
    POIRecord* record = new POIRecord(entry->poiIndex, entry->setId);
    if (record == nullptr) return PS::kMakeStopAnswer;
    if (manager->LoadRecord(*record, kLoadFlag) > 0) MakeStop(*record, out);
    delete record;
    return PS::kMakeStopAnswer;
}
