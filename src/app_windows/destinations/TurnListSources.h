// The turn list's sources and two lists of the settings: "itineraryds" (the route's rows from the
// vehicle's place on) and "avoidroadds" (the maneuvers the driver may avoid, without the vehicle's place)
// over guidance's itinerary; "InfoBarDS", the info bar's fields by key with their texts and icons; and
// "LanguageDS", the installed voices.
//
// User-interface thread; the refresh events only count a change (the itinerary source rebuilds its rows
// on the thread that sends event 114, which is the user interface's).
#pragma once

#include <cstdint>

#include "app/DataSourceMgr.h"
#include "widgets/UIDataSource.h"

class Itinerary;
struct TurnListRow;

class ItineraryDataSource final : public UIDataSource {
public:
    // The two lists the itinerary gives.
    static constexpr int32_t kModeTurnList = 0;
    static constexpr int32_t kModeAvoidList = 1;

    ItineraryDataSource(uint32_t eventId, int32_t mode);
    ~ItineraryDataSource() override;

    // Without a payload, or with one value that is the source's trip: the itinerary built again and the
    // change told. Anything else is another trip's.
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

    int32_t TripId() const { return m_tripId; }

    // A row of the itinerary onto the row record and its widgets ("arrow", "turndist", "instruction",
    // "dist"); made false: the row past the last maneuver, which asks for a destination on a trip
    // without one.
    static void ShowRow(const TurnListRow& row, bool made, int32_t stops, DSItem& item);

private:
    Itinerary* m_itinerary = nullptr;
    int32_t m_mode = kModeTurnList;
    int32_t m_tripId = -1;
};

// The info bar's fields: rows added by key; each row shows the key's text and icon of the GUI data.
class InfoBarDS final : public ItemListDataSource {
public:
    explicit InfoBarDS(uint32_t eventId);
    void FillRow(uint32_t index, DSItem& item) override;
};

// The voices of the speech module's list (the installed packs and the engine's voices).
class LanguageDS final : public UIDataSource {
public:
    explicit LanguageDS(uint32_t eventId);
    ~LanguageDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
};
