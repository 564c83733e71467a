// What the POI screens share: the category lists they show, the search around the position, along the
// route or around a chosen place (the search over all sets), the POI of the detail page, the POIs under
// a tapped map icon, and the destination record a found POI becomes.
//
// Layers: GPS, guidance, trips, the hub's view and the map sit above this module; what the session
// reads of them comes through PoiSearchSessionSources, which the application fills (tools and tests
// fill their own). Without them the session has no position, reads distance units 0, has no map and
// no route.
//
// Threads: every call on the UI thread; the search runs on its own thread and its results are read
// under its result lock. The category lists are private copies built under the manager's shared lock.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "geocode/address/PlaceText.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISearchWrapper.h"

class POISetManager;

namespace PoiSession {
constexpr double kNearRadiusMiles = 5.0;
constexpr double kRouteLookAhead = 20.0;
constexpr int32_t kOfferedCategoryBits = 0x4;
constexpr int32_t kStandardFilter = 3;
constexpr int32_t kOverTheAirFilter = 4;
constexpr int32_t kResultsChangedEvent = 108;
constexpr uint32_t kTappedEvent = 130;
constexpr int32_t kDefaultResultsLimit = 50;
constexpr uint32_t kRouteCellsGrowBy = 50;
constexpr double kNoBearing = 4294967295.0;
constexpr int32_t kMakeStopAnswer = -1;
constexpr int32_t kNearPosition = 1;
constexpr int32_t kAlongRoute = 2;
} // namespace PoiSession

struct PoiSearchSessionSources {
    // The position as the GPS store gives it: (latitude, longitude) and course; 0 without a position.
    int (*getPosition)(int32_t* lat, int32_t* lon, double* course, void* context) = nullptr;
    // The store's second position source, then the last known position (longitude, latitude).
    int (*getExternalPosition)(int32_t* lat, int32_t* lon, double* course, void* context) = nullptr;
    int (*getLastKnownPosition)(int32_t* lon, int32_t* lat, double* course, void* context) = nullptr;
    // Whether the GPS reports a fix, and the trip guidance follows exists with its route calculated.
    bool (*hasFix)(void* context) = nullptr;
    bool (*routeCalculated)(void* context) = nullptr;
    // Whether the trip of the hub's current view exists (the distance units are read then).
    bool (*currentTripExists)(void* context) = nullptr;
    // The grid cells around the position and along the route ahead; false without a GPS manager.
    bool (*collectRouteCells)(int32_t lon, int32_t lat, double lookAhead, CDynArray<uint32_t>& out,
                              void* context) = nullptr;
    // The POIs the map's "Place" drawer groups under a drawn item, appended as POINamedRecords the
    // list then owns; false without such a drawer.
    bool (*collectTapped)(int32_t item, CPtrArray& out, void* context) = nullptr;
    void* context = nullptr;
    // The manager searched (null: the program's) and where the road places are read.
    POISetManager* manager = nullptr;
    GeoPlaceSources geo;
};

class PoiSearchSession {
public:
    explicit PoiSearchSession(const PoiSearchSessionSources& sources = {});
    ~PoiSearchSession();
    PoiSearchSession(const PoiSearchSession&) = delete;
    PoiSearchSession& operator=(const PoiSearchSession&) = delete;

    void Search(const StopRecord& centre, uint16_t categoryId, const CWideString& name, bool alongRoute,
                int32_t matchMode, bool overTheAirOnly, const POIProgressSpec* spec);
    void SearchNearPosition(uint16_t categoryId, const CWideString& name, int32_t matchMode,
                            bool overTheAirOnly, const POIProgressSpec* spec);
    void SearchAlongRoute(uint16_t categoryId, const CWideString& name, int32_t matchMode,
                          const POIProgressSpec* spec);
    bool CanSearchAlongRoute() const;

    void RefreshCategoryList(int32_t revision, uint8_t anyEntries, uint8_t keepEmpty);
    void RefreshSubCategoryList(int32_t revision, uint8_t anyEntries, uint8_t keepEmpty);
    // A new list on the screen starts counting its changes again: the next refresh rebuilds.
    void ForgetCategoryListKey() { m_categoryKey.built = false; }
    void ForgetSubCategoryListKey() { m_subCategoryKey.built = false; }

    // Degrees in [0, 360) from the course to result i; kNoBearing without the result or a position.
    double GetRelativeBearing(int32_t i);
    void SetSelectedPOI(const POIRecord& record);
    // The selected record deleted; none afterwards.
    void ClearSelectedPOI();
    int32_t CollectTappedPOIs(int32_t item);
    int32_t MakeStop(const POIRecord& record, StopRecord* out);
    int32_t MakeStopFromPOI(const POIPlainRecord* entry, StopRecord* out);

    // The current position as a stop (reset, and (0, 0) without any).
    StopRecord CurrentPosition(double* course = nullptr) const;

    uint16_t category = 0;
    int32_t locationMode = 0;
    POICategoryRef& CategoryList() { return m_categoryList; }
    POICategoryRef& SubCategoryList() { return m_subCategoryList; }
    POIRecord* SelectedPOI() const { return m_selected; }
    POISearchWrapper* SearchObject() const { return m_search; }
    POIRecordList<POINamedRecord>& TappedPOIs() { return m_tapped; }
    POISetManager* Manager() const;

private:
    struct ListKey {
        int32_t revision = -1;
        uint8_t keepEmpty = 0;
        uint8_t anyEntries = 0;
        bool built = false;
        bool Same(int32_t r, uint8_t a, uint8_t k) const {
            return built && revision == r && anyEntries == a && keepEmpty == k;
        }
    };
    // The current position and course; false without any.
    bool Position(int32_t* lon, int32_t* lat, double* course) const;
    void ClearTapped();

    PoiSearchSessionSources m_sources;
    POIRecord* m_selected = nullptr;
    ListKey m_categoryKey;
    POICategoryRef m_categoryList;
    ListKey m_subCategoryKey;
    POICategoryRef m_subCategoryList;
    POISearchWrapper* m_search = nullptr;
    POIRecordList<POINamedRecord> m_tapped{8};
};
