// The route cost parameters of one trip: the search mode (1 backwards from the destination, the
// normal case; 0 forwards), the whole-level mask, and the vehicle and route type the cost sets are
// derived from. Owned by the trip, made when the trip is made, used on the UI thread; no lock.
//
// The per-jurisdiction cost sets are derived by the route engine; this container keeps the choices
// they are derived from and copies them with the trip's settings.
#pragma once

#include <cstdint>

class RouteCostParams {
public:
    static constexpr uint32_t kSearchBackward = 1;
    static constexpr uint32_t kSearchForward = 0;
    static constexpr int32_t kNoJurisdiction = -1;

    RouteCostParams(uint32_t vehicleType, uint32_t routeType);

    // Stores both when forced or when either differs from what is stored.
    void SetVehicleAndRoute(uint32_t vehicleType, uint32_t routeType, bool force);
    // What a trip's settings copy takes: search mode, whole-level mask, vehicle and route type; the
    // current set is reset (index 0, no jurisdiction).
    void CopyFrom(const RouteCostParams& source);

    uint32_t SearchMode() const { return m_searchMode; }
    uint32_t WholeLevelMask() const { return m_wholeLevelMask; }
    uint32_t VehicleType() const { return m_vehicleType; }
    uint32_t RouteType() const { return m_routeType; }
    uint32_t CurrentSetIndex() const { return m_currentSet; }
    int32_t CurrentJurisdiction() const { return m_currentJurisdiction; }
    // How often the choices were derived anew (tests see that an unchanged pair derives nothing).
    uint32_t DeriveCount() const { return m_deriveCount; }

private:
    uint32_t m_searchMode = kSearchBackward;
    uint32_t m_wholeLevelMask = 0;
    uint32_t m_vehicleType = 0;
    uint32_t m_routeType = 0;
    uint32_t m_currentSet = 0;
    int32_t m_currentJurisdiction = kNoJurisdiction;
    uint32_t m_deriveCount = 0;
};
