#include "trip/route/RouteCostParams.h"

RouteCostParams::RouteCostParams(uint32_t vehicleType, uint32_t routeType) {
    SetVehicleAndRoute(vehicleType, routeType, true);
}

void RouteCostParams::SetVehicleAndRoute(uint32_t vehicleType, uint32_t routeType, bool force) {
    if (!force && vehicleType == m_vehicleType && routeType == m_routeType) return;
    m_vehicleType = vehicleType;
    m_routeType = routeType;
    ++m_deriveCount;
}

void RouteCostParams::CopyFrom(const RouteCostParams& source) {
    if (&source == this) return;
    m_searchMode = source.m_searchMode;
    m_wholeLevelMask = source.m_wholeLevelMask;
    m_vehicleType = source.m_vehicleType;
    m_routeType = source.m_routeType;
    m_currentSet = 0;
    m_currentJurisdiction = kNoJurisdiction;
}
