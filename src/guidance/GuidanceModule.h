// The module "Guidance": owner of the guidance objects (the mileage counter, the guidance state, the
// navigator, the GPS manager), made on the first call of any accessor and deleted when the module's
// last reference goes. Every other part of the program reaches them only through the accessors below.
//
// Init makes them in the order mileage counter, guidance state, navigator, GPS manager (which follows
// the navigator's trip), turn view; each is published as soon as it is made, so an accessor reached from
// inside Init (the constructors ask for each other) answers the objects made so far. An object that cannot be
// allocated stays null. After the last release the accessors answer null and start nothing.
//
// Dependencies, in this order: DQorUtil, Config, Data, GPSData, Grid, Language, Link, Region, Speech,
// Trip, StopMgr, Compress.
//
// Threads: Init and Uninit run under the module lock; the accessors read the members without it.
// The objects themselves are used on the UI thread, except the SDK handlers (GuidanceSdk.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CModule.h"

class GpsManager;
class GuidanceState;
class Itinerary;
class Navigator;
struct MileageCounter;
class TurnView;
class PositionLog;

class GuidanceModule final : public CModule {
public:
    GuidanceModule() = default;
    ~GuidanceModule() override;

    static GuidanceModule& Instance();

    const char* GetName() const override { return "Guidance"; }

    MileageCounter* GetMileageCounter();
    GuidanceState* GetState();
    Navigator* GetNavigator();
    GpsManager* GetGpsManager();
    TurnView* GetTurnView();
    Itinerary* GetItinerary();

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    std::atomic<MileageCounter*> m_mileageCounter{nullptr};
    std::atomic<GuidanceState*> m_state{nullptr};
    std::atomic<Navigator*> m_navigator{nullptr};
    std::atomic<GpsManager*> m_gpsManager{nullptr};
    std::atomic<TurnView*> m_turnView{nullptr};
    std::atomic<Itinerary*> m_itinerary{nullptr};
};

GuidanceState* Guidance_GetState();
Navigator* Guidance_GetNavigator();
GpsManager* Guidance_GetGpsManager();
MileageCounter* Guidance_GetMileageCounter();
Itinerary* Guidance_GetItinerary();
// The position log once Guidance_CreatePositionLog made it (PositionLog.h), else null.
PositionLog* Guidance_GetPositionLog();
// The guidance state's view mode (0 follow the vehicle, 1 the next maneuver, 2 the next stop) and the
// cursor back on the newest fix, so the map follows again; nothing without a guidance state.
void Guidance_SetFollowMode(int32_t mode);
TurnView* Guidance_GetTurnView();
// The frame of the driving screen's turn arrow for a maneuver code of the next-turn block (its turn
// code in the low bits, the roundabout, left-hand-traffic and linked-ramp marks above): 0-7 the plain
// turns, 8-10 the stop pictures, 11-18 clockwise and 19-26 anticlockwise roundabouts, 27 the U-turn of
// right-hand traffic, 30 and 31 the exits to the right and to the left; 0 for a negative code.
int32_t Guidance_GetArrowImage(int32_t maneuver);

// The text of the vehicle's place (its road, or "Near" the road it is close to), empty when there is
// none; the newest position's road class becomes the GPS manager's position attribute. 1.
int32_t Guidance_GetLocationText(char16_t* buffer, int32_t capacity);
// The driving screen's text of the distance to the next stop (GpsManager::GetStopDistanceText in the
// screen's form, without the number and unit apart): its result, 0 without a GPS manager.
int32_t Guidance_GetDestinationDistanceText(char16_t* buffer, int32_t capacity);

// The 1-based id of the map guidance drives; -1 without a GPS manager or guidance state.
int32_t Guidance_GetGuidanceMapId();
// The navigator's trip is routed: 1, else 0 (also without a trip).
int32_t Guidance_IsTripRouted();
// Guidance follows the route: mode 0 and a routed trip.
int32_t Guidance_IsFollowingRoute();
// The route planned around the traffic on it from the newest fix (the stop approach forgotten, the
// trip's avoids switched on): the added distance, 0x80000000 when none (also without a GPS manager);
// out as Navigator::ReplanAroundTraffic sets it.
int32_t Guidance_ReplanAroundTraffic(int32_t* out);
