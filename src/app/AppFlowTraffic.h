// The application's side of flow traffic: the one-second tick (event 4) drives the flow-traffic
// service's countdowns, event 157 asks for route flow at the guidance trip's position, and event 158
// hands the grids whose flow went to the map's link shapes. The tick's entry keeps the one installed
// before it and calls it first.
#pragma once

void AppFlowTraffic_Install();
void AppFlowTraffic_Remove();
