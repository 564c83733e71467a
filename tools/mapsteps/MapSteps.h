// A line of map control steps, "<op>;<op>;...", run one by one on a map by its id:
//   pan:<flags>:<fraction>          Map_Pan (flags as MapPanFlags, decimal or 0x hex)
//   zoom:<factor>                   Map_Zoom
//   heading:<degrees>               Map_SetHeading
//   rotate:<degrees>                MapInstance::Rotate (the heading falls by the angle)
//   rotatedrag:<x>,<y>:<x>,<y>      MapInstance::RotateByDrag from the first screen point to the second
//   center:<lat>,<lon>:<radius>     Map_SetCenter (radius in the map's unit, negative keeps the size)
//   drag:<x>,<y>:<x>,<y>            Map_Drag from the first screen point to the second, then Map_EndDrag
//   throw:<vx>,<vy>                 Map_Throw from the screen's middle, pixels per second
//   route                           Map_ZoomToRoute of the trip given to the runner
// and the finger, sent through Map_HandleMessage as the map widget sends it (points packed in lParam):
//   mode:<n>                        the map's mouse mode (MouseHandler::SetMouseMode)
//   press:<x>,<y>  move:<x>,<y>     a press, a move
//   release:<x>,<y>[:throw]         a release (with :throw one that lets a drag glide on: wParam 1054)
//   tap:<x>,<y>                     a press and a release at the point
//   hold:<x>,<y>                    a press held until the hold comes, then lifted
//   right:<x>,<y>                   a right-button press and release
//   pinch:<x1>,<y1>,<x2>,<y2>:<x1>,<y1>,<x2>,<y2>   two fingers down at the first points, moved to the
//                                   second, lifted
// After each the caller draws the map; DescribeMapStep gives the line that reports it. What the touch
// handler reports comes through the callback InstallMapStepsCallback installs, one line each:
//   callback <code> at <x>,<y>[: <text>]
// (a picked location's short text, or the kind of a tapped item).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MapModule;

struct MapStep {
    enum Kind {
        kPan,
        kZoom,
        kHeading,
        kCenter,
        kDrag,
        kThrow,
        kRoute,
        kMode,
        kPress,
        kMove,
        kRelease,
        kTap,
        kHold,
        kRight,
        kPinch,
        kRotate,
        kRotateDrag
    };
    std::string text; // as written
    Kind kind = kPan;
    uint32_t flags = 0;
    double value = 0;        // fraction, factor, heading or radius
    double lat = 0, lon = 0; // centre
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t x2 = 0, y2 = 0, x3 = 0, y3 = 0; // the pinch's second fingers
    bool thrown = false;
};

// False with a message naming the step that is not understood.
bool ParseMapSteps(const std::string& line, std::vector<MapStep>* steps, std::string* error);

// Runs the step on the map of the id; the function's code (0 for the route step, which answers none).
int RunMapStep(MapModule& module, int32_t id, const MapStep& step, int32_t tripId);

// The touch handler's reports of the module's maps printed on stdout as they come; false when the
// module has no map interaction.
bool InstallMapStepsCallback(MapModule& module);

// "step <n> <op>: <code>, centre <lat>,<lon>, level <z>, heading <h>"
std::string DescribeMapStep(MapModule& module, int32_t id, int n, const MapStep& step, int code);
