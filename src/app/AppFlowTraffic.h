// The application's side of flow traffic: the one-second tick (event 4) drives the flow-traffic
// service's countdowns, event 157 asks for route flow at the guidance trip's position, and event 158
// hands the grids whose flow went to the map's link shapes. The tick's entry keeps the one installed
// before it and calls it first. The entries act only on a service that exists; the installer makes it
// when FlowTraffic\FlowTrafficEnabled is set.
#pragma once

#include <cstdint>

void AppFlowTraffic_Install();
void AppFlowTraffic_Remove();

// Guidance's flow slots (GuidancePeers): a new route or a re-route, and a new position.
void AppFlowTraffic_RouteChanged(int32_t tripId, int32_t gridId, uint16_t link, float fractionAhead,
                                 bool positionKnown);
void AppFlowTraffic_PositionMoved(double remainingMiles);
