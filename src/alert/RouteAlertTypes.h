// Alert types 0, 1 and 3: truck warnings (places of the truck-warning category and the truck
// restrictions of the route itself), safety cameras (places of the safety-camera categories) and places
// to approach (places of categories marked for it, which the driver may add as the next stop). The
// first two share the route-search update of RouteSearchAlertType.
//
// Settings: "Enabled" of each section; "LookaheadLevel" of "TruckWarnings" and "Safetycam" (0 250,
// 1 500, other 1000, in metres for kilometre users and yards otherwise); "PathWidthx100" of
// "Safetycam" for both (0.1 to 0.5 mile, never saved); "PathWidthLevel" and "Lookaheadx100" of
// "POIApproach".
//
// Threads: the guidance tick (UI thread) runs the searches, with the place search started on the
// caller's thread; the lists are the type's, under its lock (AlertType.h).
#pragma once

#include <cstdint>

#include "alert/AlertType.h"

constexpr uint16_t kTruckWarningCategory = 50;
// The vehicle types of the trip option VehicleType these types look at; 12 is none.
constexpr int32_t kVehicleTruck = 3;
constexpr int32_t kVehicleNoCameras1 = 7;
constexpr int32_t kVehicleNoCameras2 = 8;
constexpr int32_t kVehicleNone = 12;

class RouteSearchAlertType : public AlertType {
public:
    static constexpr double kYardsToMiles = 0.0005681818181818182;
    static constexpr double kMetresToMiles = 0.001 * 0.621371192237334;
    static constexpr double kMinPathWidth = 0.1;
    static constexpr double kMaxPathWidth = 0.5;
    static constexpr double kSearchEvery = 0.5; // of the look-ahead driven

    RouteSearchAlertType(int32_t typeIndex, const char16_t* nameKey, const char* section);

    void LoadSettings() override;
    void SaveSettings() override;
    void Update(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex, double fractionAhead,
                int32_t x, int32_t y, int32_t heading) override;
    void SortShown(int32_t order) override;
    void SetAlertActive(bool on) override;

    // Stores the level and sets lookAhead and routeLookahead from it.
    void SetLookaheadLevel(int32_t level);
    int32_t LookaheadLevel() const { return m_lookaheadLevel; }
    // The places (and restrictions) along the route ahead; the number of events added.
    virtual int32_t SearchAlongRoute(int32_t tripId, int32_t gridId, uint16_t linkIndex, double fractionAhead,
                                     int32_t x, int32_t y);
    // The categories the type's places are in.
    virtual void Categories(CDynArray<uint16_t>& out) = 0;

protected:
    virtual int32_t CodeOn() const = 0;
    virtual int32_t CodeOff() const = 0;
    // The trip's vehicle type; a change is remembered and, when the type no longer applies, its events go.
    bool ApplicableFor(int32_t tripId, bool (*applies)(int32_t vehicleType));

    const char* m_section;
    int32_t m_lookaheadLevel = 0;
    int32_t m_lastVehicleType = kVehicleNone;
};

class TruckWarningAlerts final : public RouteSearchAlertType {
public:
    static constexpr int32_t kTolerance = 8;
    // The restriction's place on its link handed to the distance to the end.
    static constexpr uint16_t kRestrictionPosition = 25;

    TruckWarningAlerts();
    int32_t DirectionTolerance() const override { return kTolerance; }
    bool IsApplicable(int32_t tripId) override;
    int32_t SearchAlongRoute(int32_t tripId, int32_t gridId, uint16_t linkIndex, double fractionAhead,
                             int32_t x, int32_t y) override;
    void Categories(CDynArray<uint16_t>& out) override;
    // The route's restricted links within the look-ahead from the vehicle's link, each once.
    int32_t AddRestrictions(int32_t tripId, int32_t gridId, uint16_t linkIndex);

protected:
    int32_t CodeOn() const override { return AlertCode::kTruckAhead; }
    int32_t CodeOff() const override { return AlertCode::kNoTruck; }
};

class SafetyCamAlerts final : public RouteSearchAlertType {
public:
    SafetyCamAlerts();
    bool IsApplicable(int32_t tripId) override;
    void Categories(CDynArray<uint16_t>& out) override;

protected:
    int32_t CodeOn() const override { return AlertCode::kCamerasAhead; }
    int32_t CodeOff() const override { return AlertCode::kNoCameras; }
};

class PoiApproachAlerts final : public AlertType {
public:
    static constexpr double kWidePath = 0.5;
    static constexpr double kNarrowPath = 0.10768;
    static constexpr int32_t kStopNameChars = 256;
    // A place farther than this from every road (thousandths of a mile) has no road to stop at.
    static constexpr int32_t kNearRoadThousandths = 1000;

    PoiApproachAlerts();
    void LoadSettings() override;
    void SaveSettings() override;
    void Update(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex, double fractionAhead,
                int32_t x, int32_t y, int32_t heading) override;
    // Shown place i becomes the trip's next stop (when a road is near it) and is marked seen.
    void ActOnEvent(int32_t tripId, int32_t index) override;
    void SortShown(int32_t order) override;
    void SetAlertActive(bool on) override;
};

// On the truck type: SetLookaheadLevel, then SaveSettings.
void AlertMgr_SetTruckLookaheadLevel(int32_t level);
