// A line of map control steps, "<op>;<op>;...", run one by one on a map by its id:
//   pan:<flags>:<fraction>          Map_Pan (flags as MapPanFlags, decimal or 0x hex)
//   zoom:<factor>                   Map_Zoom
//   heading:<degrees>               Map_SetHeading
//   center:<lat>,<lon>:<radius>     Map_SetCenter (radius in the map's unit, negative keeps the size)
//   drag:<x>,<y>:<x>,<y>            Map_Drag from the first screen point to the second, then Map_EndDrag
//   throw:<vx>,<vy>                 Map_Throw from the screen's middle, pixels per second
//   route                           Map_ZoomToRoute of the trip given to the runner
// After each the caller draws the map; DescribeMapStep gives the line that reports it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MapModule;

struct MapStep {
    enum Kind { kPan, kZoom, kHeading, kCenter, kDrag, kThrow, kRoute };
    std::string text; // as written
    Kind kind = kPan;
    uint32_t flags = 0;
    double value = 0;        // fraction, factor, heading or radius
    double lat = 0, lon = 0; // centre
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// False with a message naming the step that is not understood.
bool ParseMapSteps(const std::string& line, std::vector<MapStep>* steps, std::string* error);

// Runs the step on the map of the id; the function's code (0 for the route step, which answers none).
int RunMapStep(MapModule& module, int32_t id, const MapStep& step, int32_t tripId);

// "step <n> <op>: <code>, centre <lat>,<lon>, level <z>, heading <h>"
std::string DescribeMapStep(MapModule& module, int32_t id, int n, const MapStep& step, int code);
