// What the map follow does to the guidance map, by map id. The program's port acts through the Map
// module's control functions and the map instance; tests install a port that records the calls and
// answers for a map of their own making.
//
// Every operation takes an id that may name no map (or a destroyed one): the answers are then the
// map codes of the control functions, false or 0, and nothing happens.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"

class GuidanceMapPort {
public:
    virtual ~GuidanceMapPort() = default;

    // The map's screen size in pixels; false without a map or a view.
    virtual bool GetScreenSize(int32_t id, int32_t* width, int32_t* height) = 0;
    // The view is pitched (3D).
    virtual bool Is3D(int32_t id) = 0;
    // The view has been centred; true when the id names no map instance (nothing holds the heading back).
    virtual bool Centered(int32_t id) = 0;
    // The user moved the map by hand since the mark was last cleared.
    virtual bool Dragged(int32_t id) = 0;
    virtual void ClearDragged(int32_t id) = 0;
    // Raises the view's redraw flag.
    virtual void MarkDirty(int32_t id) = 0;
    // Empties the text of the map's "ToolTip" drawer.
    virtual void ClearToolTip(int32_t id) = 0;
    virtual int SetHeading(int32_t id, double heading) = 0;
    // A null point keeps the centre; the radius is in the map's distance unit.
    virtual int SetCenter(int32_t id, const GeoPoint* point, float radius) = 0;
    virtual int Zoom(int32_t id, double factor) = 0;
    virtual int MoveWorldPointToScreen(int32_t id, GeoPoint world, GeoPoint screen) = 0;
    // The view's extent (micro-degrees); false before one is set.
    virtual bool GetExtent(int32_t id, Rect* out) = 0;
    virtual void SetExtent(int32_t id, const Rect& world) = 0;
    // The view can show a span of the width (micro-degrees) at its latitude.
    virtual bool IsWidthUnder15Miles(int32_t id, int32_t width) = 0;
    virtual int SetRegionLimits(int32_t id, int32_t region) = 0;
    virtual int SetViewFlags(int32_t id, uint32_t mask, uint32_t values) = 0;
    // The height in pixels of the standing chevron's image of the view's kind; 0 without it.
    virtual int32_t ChevronHeight(int32_t id) = 0;
    // The length of the maneuver arrow in metres; 0 without an "Arrow" drawer.
    virtual int32_t ArrowLength(int32_t id) = 0;
    // The display's layout class and its layout suffix ("" when none; at most 15 characters).
    virtual void DisplayLayout(int32_t* layoutClass, char* suffix, int32_t capacity) = 0;
    // The maneuver markers: the "Arrow" drawer's arrows freed, counted, bound to a trip and given a
    // maneuver; the "DistMarker" drawer told where the vehicle is on the trip. Nothing (0) without the
    // drawer; a port that draws no map need not have them.
    // The map as an image for client programs (the Map module's RenderImage, CopyImage and
    // ExportImageToSharedMemory, with their codes); a port without maps answers -1009.
    virtual int RenderImage(int32_t /*id*/, int32_t /*width*/, int32_t /*height*/, uint32_t* /*outSize*/,
                            int32_t /*kind*/) {
        return kNoImage;
    }
    virtual int CopyImage(int32_t /*id*/, uint8_t* /*dest*/, const uint32_t* /*size*/) { return kNoImage; }
    virtual int ExportImage(int32_t /*id*/, uint32_t /*size*/) { return kNoImage; }
    static constexpr int kNoImage = -1009;
    virtual void ClearArrows(int32_t /*id*/) {}
    virtual int32_t ArrowCount(int32_t /*id*/) { return 0; }
    virtual void SetArrowTrip(int32_t /*id*/, int32_t /*tripId*/) {}
    virtual void AddArrowManeuver(int32_t /*id*/, int32_t /*maneuver*/, bool /*continueFlag*/) {}
    // The map opens on the best place known (Map_ShowInitialView). Called from the Wi-Fi thread too.
    virtual void ShowInitialView(int32_t /*id*/) {}
    virtual void SetDistMarkerPosition(int32_t /*id*/, int32_t /*tripId*/, int32_t /*maneuver*/,
                                       int32_t /*gridId*/, uint16_t /*link*/) {}
};

// The port in use: the program's unless one was installed.
GuidanceMapPort& Guidance_MapPort();
// Installs a port (null: the program's again). Not owned; installed before guidance runs.
void Guidance_SetMapPort(GuidanceMapPort* port);
