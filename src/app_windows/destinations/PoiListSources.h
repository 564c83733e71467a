// The lists of the POI screens: categories and brands of the category tree, the configured key
// categories and quick stops, the search results with their map variant, the POIs under a tapped map
// icon and the category pictures the import pages offer. Each reads the POI engine through a search
// session (the hub's, unless a test hands one in) or its set manager, and keeps no data of its own
// beyond the shortcut entries it reads once.
//
// Threads: rows and counts on the user-interface thread; result rows under the search's result lock,
// while its worker may be merging. The change count is read under the source's own lock.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "widgets/UIDataSource.h"

class PoiSearchSession;
class POICategoryRef;
class POISetManager;

namespace PoiLists {
constexpr uint16_t kTruckServicesCategory = 48;
constexpr uint32_t kMaxShortcuts = 6;
constexpr int32_t kDefaultMapRows = 10;
constexpr double kKilometresPerMile = 1.609344;
// "%.1f" of a distance held to this many characters.
constexpr uint32_t kDistanceChars = 7;
constexpr uint32_t kCountryNameBytes = 16;
// The result's direction from the course, above which the compass is left alone (no position).
constexpr double kMaxDirection = 360.0;
} // namespace PoiLists

// The session the lists read: the one installed for tests, else the hub's (made on first use); null
// when there is none.
PoiSearchSession* PoiLists_Session();
void PoiLists_SetSession(PoiSearchSession* session);
// The category icons ask the image cache whether a picture exists (the program's start).
void PoiLists_InstallImageLookup();
// Distances of the lists in the user's units: miles, or kilometres with "User Settings\DistUnits" 1.
bool PoiLists_Kilometres();
// "%.1f" of the distance in the shown units, at most 7 characters.
CWideString PoiLists_DistanceText(double miles, bool kilometres);

class PoiCategoryDS final : public UIDataSource {
public:
    PoiCategoryDS(uint32_t eventId, PoiSearchSession* session, bool showAll, bool showEmpty, bool truckFirst);
    ~PoiCategoryDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    PoiSearchSession* m_session;
    bool m_showAll, m_showEmpty, m_truckFirst;
    bool m_noData = false;
    // Rows taken from the truck-services list ahead of the main list.
    uint32_t m_truckRows = 0;
};

class PoiBrandDS final : public UIDataSource {
public:
    PoiBrandDS(uint32_t eventId, PoiSearchSession* session, bool showAll, bool showEmpty);
    ~PoiBrandDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    PoiSearchSession* m_session;
    bool m_showAll, m_showEmpty;
};

// The key categories ("KeyCategory") or the quick stops ("QuickStop"): the truck-services entry first,
// then the configured ids the POI data holds, at most 6 entries, read once at creation.
class PoiShortcutDS final : public UIDataSource {
public:
    struct Entry {
        uint16_t id = 0;
        CWideString text;
        CWideString icon;
    };
    // country: the current country's name (the region tables' when null).
    PoiShortcutDS(uint32_t eventId, POISetManager* manager, const char* prefix, bool truckFirst,
                  const char* country = nullptr);
    ~PoiShortcutDS() override;
    uint32_t GetCount() override { return m_entries.Count(); }
    void FillRow(uint32_t index, DSItem& item) override;
    // The settings base the entries were read under ("KeyCategory" or "KeyCategory_NA").
    const CWideString& Base() const { return m_base; }

private:
    POISetManager* m_manager;
    CWideString m_base;
    OwnedPtrArray<Entry> m_entries{PoiLists::kMaxShortcuts};
};

class PoiResultsDS final : public UIDataSource {
public:
    PoiResultsDS(uint32_t eventId, PoiSearchSession* session);
    ~PoiResultsDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    PoiSearchSession* m_session;
};

// The first results, numbered from 1, at most "POI\MaxNumResultsToMap" (read at creation).
class PoiMapAllDS final : public UIDataSource {
public:
    PoiMapAllDS(uint32_t eventId, PoiSearchSession* session, int32_t limit);
    ~PoiMapAllDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
    int32_t Limit() const { return m_limit; }
    // The setting (10 without a store).
    static int32_t LimitSetting();

private:
    PoiSearchSession* m_session;
    int32_t m_limit;
};

class PoiToolTipDS final : public UIDataSource {
public:
    PoiToolTipDS(uint32_t eventId, PoiSearchSession* session);
    ~PoiToolTipDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    PoiSearchSession* m_session;
};

// The category pictures: "cat_poi_<name>_2d" images of the image cache by name, the user's ("usr_")
// first. Building first makes the icons of every picture lying in a POI set folder.
class PoiImagesDS final : public UIDataSource {
public:
    PoiImagesDS(uint32_t eventId, POISetManager* manager);
    ~PoiImagesDS() override;
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    uint32_t GetCount() override { return m_names.Count(); }
    void FillRow(uint32_t index, DSItem& item) override;
    // Keeps the names that are "cat_poi_" + name + "_2d", stripped, user names first, then ordinal.
    static void SelectNames(const OwnedPtrArray<CWideString>& imageNames, OwnedPtrArray<CWideString>& out);

private:
    void Build();
    POISetManager* m_manager;
    OwnedPtrArray<CWideString> m_names{8};
};
