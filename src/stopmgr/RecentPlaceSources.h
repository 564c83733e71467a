// The places of earlier trips offered first while the user types a city or a street: the distinct
// cities, streets or house addresses of a stop list (filtered by what is chosen already, in recency
// order), and the type-ahead sources that hand them, and the favourites, to a CResultList.
//
// Threads: a value list is built under the stop list's lock into a list the calling source owns, so
// two sources filling at once on the lists' workers read the same stop list without sharing entries.
// The sources run on the worker of their list; their items carry copies of what they show.
#pragma once

#include <cstdint>

#include "dqorutil/CResultEntry.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "dqorutil/TypeAheadSource.h"

class StopList;

namespace RecentPlaces {
constexpr int32_t kStateValues = 0;
constexpr int32_t kCityValues = 1;
constexpr int32_t kStreetValues = 2;
constexpr int32_t kAddressValues = 3;
constexpr int32_t kRecentCitySourceKind = 11;
constexpr int32_t kRecentStreetSourceKind = 12;
constexpr int32_t kFavoriteSourceKind = 14;
constexpr int32_t kRecentCityItemKind = 6;
constexpr int32_t kRecentStreetItemKind = 0;
constexpr int32_t kStopItemKind = 1;
constexpr uint32_t kEntriesGrowBy = 10;
constexpr int32_t kStreetChars = 63;
constexpr int32_t kShortTextChars = 63;
constexpr const char* kRecentIcon = "cat_poi_recent_2d";
constexpr const char* kFavoriteIcon = "cat_poi_fav_2d";
constexpr const char* kCityCentreKey = "<City Center>";
constexpr const char* kPostcodeCentreKey = "<Postcode Center>";
} // namespace RecentPlaces

// One value of a value list.
struct StopFieldEntry {
    int32_t order = 0;
    uint8_t centre = 0;
    CWideString text;
    CWideString state;
    CWideString city;
    CWideString county;
    CWideString street;
    CWideString address;
};

using StopFieldList = OwnedPtrArray<StopFieldEntry>;

// The value lists themselves are built by StopList::BuildFieldList (StopList.h).
// Entry i of a built list into entry: 1, or 0 when there is none.
int StopList_GetFieldEntry(const StopFieldList& list, uint32_t i, StopFieldEntry* entry);
// The entry a stop gives for a kind; false when it is rejected.
bool StopList_MakeFieldEntry(const StopRecord& stop, int32_t kind, const char16_t* state,
                             const char16_t* city, const char16_t* county, StopFieldEntry* entry);

// A recent city (kind 6): the same item when City, State and County are the same.
class RecentCityItem final : public CResultEntry {
public:
    RecentCityItem(const CWideString& text, int32_t rank, const StopFieldEntry& entry);
    int IsSameAs(const CResultEntry& other) const override;
    CWideString city, state, county;

private:
    ResultMatchInfo m_info;
};

// A recent street (kind 0), ordered by its street name.
class RecentStreetItem final : public CResultEntry {
public:
    RecentStreetItem(const CWideString& text, int32_t rank, bool centre, const CWideString& street);
    int IsSameAs(const CResultEntry& other) const override;
    CWideString street;

private:
    ResultMatchInfo m_info;
};

// A favourite (kind 1, a location item) with a copy of its stop.
class FavoriteStopItem final : public CResultEntry {
public:
    FavoriteStopItem(const CWideString& text, int32_t rank, const StopRecord& stop);
    int IsSameAs(const CResultEntry& other) const override;
    StopRecord stop;

private:
    ResultMatchInfo m_info;
};

// The sources read the stop list given (null: the StopList module's recents, or favourites).
class RecentCitySource final : public TypeAheadSource {
public:
    explicit RecentCitySource(StopList* list = nullptr);
    void Destroy() override;
    void Preload() override {}
    void Search(const CWideString& text) override;

private:
    StopList* m_list;
    StopFieldList m_entries{RecentPlaces::kEntriesGrowBy};
};

class RecentStreetSource final : public TypeAheadSource {
public:
    RecentStreetSource(const CWideString& city, const CWideString& state, const CWideString& county,
                       bool centre, StopList* list = nullptr);
    void Destroy() override;
    void Preload() override {}
    void Search(const CWideString& text) override;

    // Set by the owner: the centre entry is the postcode centre's.
    uint8_t postcode = 0;

private:
    CWideString m_city, m_state, m_county;
    uint8_t m_centre;
    StopList* m_list;
    StopFieldList m_entries{RecentPlaces::kEntriesGrowBy};
};

class FavoriteStopSource final : public TypeAheadSource {
public:
    explicit FavoriteStopSource(StopList* list = nullptr);
    void Destroy() override;
    void Preload() override {}
    void Search(const CWideString& text) override;

private:
    StopList* m_list;
};
