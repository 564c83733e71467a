// Maps by id: screens and other modules create, address and destroy maps by their 1-based id only.
// Results are 0 or a map code (MapInstance.h, MapView.h); Map_Create answers the new id.
//
// The Map_ functions act on the program's Map module; the MapControl_ forms take the module (tools
// and tests make their own).
//
// Lifetime: a lookup by id takes a reference under the list's lock and the caller releases it, so a
// map destroyed on the UI thread while another thread draws or exports it is deleted only when that
// thread lets go.
#pragma once

#include <cstdint>

#include "map/MapInstance.h"

class MapDrawer;
class MapModule;

// The pointer and timer messages the touch handler takes after the map itself.
constexpr uint32_t kMapMessageHoldDown = 1034;
constexpr uint32_t kMapMessageThrow = 1054;
constexpr uint32_t kMapMessageMultiTouchDown = 1055; // wParam: the second finger, x low 16 bits, y high
constexpr uint32_t kMapMessageMultiTouchMove = 1056;
constexpr uint32_t kMapMessageMultiTouchUp = 1057;

int MapControl_Create(MapModule& module, const char* section, const MapInstanceSources* sources = nullptr);
int MapControl_Destroy(MapModule& module, int32_t id);
intptr_t MapControl_HandleMessage(MapModule& module, int32_t id, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam);
int MapControl_GetDrawer(MapModule& module, int32_t id, const char* name, MapDrawer** out);
// The map with one reference for the caller, or null.
MapInstance* MapControl_Acquire(MapModule& module, int32_t id);

int Map_Create(const char* section);
int Map_Destroy(int32_t id);
intptr_t Map_HandleMessage(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);
int Map_GetDrawer(int32_t id, const char* name, MapDrawer** out);
MapInstance* Map_AcquireInstance(int32_t id);

// ---- the map control functions (MapControlView.cpp) ----
// Each resolves its map id first: -1001 for an id with no map (Map_Is3D answers 0, Map_ZoomToRoute
// does nothing). Points are {x, y}: world points in micro-degrees, screen points in pixels. A failed
// check leaves the map unchanged; a number that cannot be used (a heading, factor, fraction or radius
// that is not finite, a factor of 0 or less) answers -1006.
struct MapHitInfo;

// Pans by the fraction of the view in the directions of the flags (MapPanFlags), in the map's pan
// steps, drawing after each (a tenth as far in 3D). -1007, else 0.
int MapControl_Pan(MapModule& module, int32_t id, uint32_t flags, float fraction);
// Hides the tool tip and glides the map on from a drag. -1010, -1007, else 0.
int MapControl_Throw(MapModule& module, int32_t id, const MapThrowRequest* request);
// One drag step between two screen points; marks the map as dragged. -1010, -1007, else 0.
int MapControl_Drag(MapModule& module, int32_t id, const GeoPoint* from, const GeoPoint* to);
int MapControl_EndDrag(MapModule& module, int32_t id);
// The rubber band (MapInstance::TrackSelection, type 1 square, 2 rectangle; final 1 the box-zoom look)
// and its end with the world rectangle it covered. -1007, else 0.
int MapControl_TrackSelection(MapModule& module, int32_t id, int32_t x, int32_t y, int32_t type,
                              int32_t final);
int MapControl_EndSelection(MapModule& module, int32_t id, int32_t x, int32_t y, Rect* outWorld);
// Hit-tests the drawer tree at the screen point with the kind mask in *ioKind (all kinds without it);
// the hit's kind back in *ioKind and the map id in the record. 1 on a hit, else 0; -1007.
int MapControl_HitTest(MapModule& module, int32_t id, int32_t x, int32_t y, int32_t* ioKind,
                       GeoPoint* outWorld, MapHitInfo* outHit);
int MapControl_GetScreenSize(MapModule& module, int32_t id, RectPoint* out);
// The map drawn as an image of the type (1 BMP, 2 GIF, 3 16-bit pixels, 4 the drawing surface's own)
// and kept in the instance: MapInstance::RenderImage and RenderSurfaceImage; CopyImage hands it out.
int MapControl_RenderImage(MapModule& module, int32_t id, int32_t width, int32_t height,
                           const char16_t* title, uint32_t* outBytes, int32_t type);
int MapControl_CopyImage(MapModule& module, int32_t id, uint8_t* buffer, const uint32_t* size);
// The instance's image (size bytes of it) into the shared block for client programs: MapModule::ExportImage.
int MapControl_ExportImageToSharedMemory(MapModule& module, int32_t id, uint32_t size);
int MapControl_FreeImage(MapModule& module, int32_t id);
// Shows the text at the point in the "ToolTip" drawer (or hides it); a shown item is kept by the map.
// flags 8: a tap on the bubble hits it (ToolTipDrawer::kFlagTappable).
int MapControl_ShowToolTip(MapModule& module, int32_t id, int32_t show, int32_t x, int32_t y,
                           const char* text, const StopRecord* item, int32_t flags);
int MapControl_Refresh(MapModule& module, int32_t id);
// One tick of the sprite animation timer ("App_AnimateTimer", application event 62) for every map: each
// map's sprites take a step (message 240), and a map whose sprites asked for another frame is marked to
// draw again. The number of such maps.
int MapControl_AnimateSprites(MapModule& module);
int MapControl_ScreenToWorld(MapModule& module, int32_t id, const GeoPoint* screen, GeoPoint* outWorld);
// The world bounds of the map become the region's rectangle: -1 for any map (callers ignore it).
int MapControl_SetRegionLimits(MapModule& module, int32_t id, int32_t region);
int MapControl_ZoomToRegion(MapModule& module, int32_t id, int32_t region);
// Fits the rectangle, writes the zoom level (as Map_GetZoomLevel) and sets the heading.
int MapControl_SetCenterAndHeading(MapModule& module, int32_t id, const Rect* world, double heading,
                                   int32_t* outLevel);
// A null point keeps the centre; a negative radius keeps the size (-1029 for either before an extent).
int MapControl_SetCenter(MapModule& module, int32_t id, const GeoPoint* point, float radius);
int MapControl_SetCenterNorthUp(MapModule& module, int32_t id, const GeoPoint* point, float radius);
int MapControl_SetHeading(MapModule& module, int32_t id, double heading);
int MapControl_GetHeading(MapModule& module, int32_t id, double* outHeading);
// -1029 before an extent, with the heading still given.
int MapControl_GetExtent(MapModule& module, int32_t id, Rect* outWorld, double* outHeading);
int MapControl_GetScreenRect(MapModule& module, int32_t id, Rect* out);
// The animated zooms: the instance's answer (1 zoomed, 0 refused at a zoom limit or without a view).
int MapControl_Zoom(MapModule& module, int32_t id, double factor);
int MapControl_ZoomTimed(MapModule& module, int32_t id, double factor, int32_t steps);
// About the world point; without the animate flag in one step.
int MapControl_ZoomAt(MapModule& module, int32_t id, double factor, const GeoPoint* point, int32_t steps,
                      int32_t animate);
int MapControl_ZoomToStop(MapModule& module, int32_t id, const StopRecord* stop);
int MapControl_MoveWorldPointToScreen(MapModule& module, int32_t id, const GeoPoint* world,
                                      const GeoPoint* screen);
int MapControl_GetPerspective(MapModule& module, int32_t id, double* out);
int MapControl_GetConvergence(MapModule& module, int32_t id, double* out);
int MapControl_Is3D(MapModule& module, int32_t id);
// The view's pitch (0: flat) and 3D convergence; -1006 for a value that is not finite or is negative
// (a convergence of 0 too).
int MapControl_SetPerspective(MapModule& module, int32_t id, double pitch);
int MapControl_SetConvergence(MapModule& module, int32_t id, double convergence);
// Only the id's low 24 bits count. Level: the zoom offset plus the zoom band, held in 1..12.
int MapControl_GetZoomLevel(MapModule& module, int32_t id, int32_t* outLevel, int32_t* outOffset);
// The feature word's bits under the mask take the values' bits.
int MapControl_SetViewFlags(MapModule& module, int32_t id, uint32_t mask, uint32_t values);
// 1 when the map has a "PhotoNav" drawer, which then marks the world point; else 0 (-1001 for no map).
int MapControl_SetPhotoNavLocation(MapModule& module, int32_t id, int32_t x, int32_t y);

int Map_Pan(int32_t id, uint32_t flags, float fraction);
int Map_Throw(int32_t id, const MapThrowRequest* request);
int Map_Drag(int32_t id, const GeoPoint* from, const GeoPoint* to);
int Map_EndDrag(int32_t id);
int Map_TrackSelection(int32_t id, int32_t x, int32_t y, int32_t type, int32_t final);
int Map_EndSelection(int32_t id, int32_t x, int32_t y, Rect* outWorld);
int Map_HitTest(int32_t id, int32_t x, int32_t y, int32_t* ioKind, GeoPoint* outWorld, MapHitInfo* outHit);
int Map_GetScreenSize(int32_t id, RectPoint* out);
int Map_RenderImage(int32_t id, int32_t width, int32_t height, const char16_t* title, uint32_t* outBytes,
                    int32_t type);
int Map_CopyImage(int32_t id, uint8_t* buffer, const uint32_t* size);
int Map_ExportImageToSharedMemory(int32_t id, uint32_t size);
int Map_FreeImage(int32_t id);
int Map_ShowToolTip(int32_t id, int32_t show, int32_t x, int32_t y, const char* text, const StopRecord* item,
                    int32_t flags);
int Map_Refresh(int32_t id);
int Map_AnimateSprites();
int Map_ScreenToWorld(int32_t id, const GeoPoint* screen, GeoPoint* outWorld);
int Map_SetRegionLimits(int32_t id, int32_t region);
int Map_ZoomToRegion(int32_t id, int32_t region);
int Map_SetCenterAndHeading(int32_t id, const Rect* world, double heading, int32_t* outLevel);
int Map_SetCenter(int32_t id, const GeoPoint* point, float radius);
int Map_SetCenterNorthUp(int32_t id, const GeoPoint* point, float radius);
int Map_SetHeading(int32_t id, double heading);
int Map_GetHeading(int32_t id, double* outHeading);
int Map_GetExtent(int32_t id, Rect* outWorld, double* outHeading);
int Map_GetScreenRect(int32_t id, Rect* out);
int Map_Zoom(int32_t id, double factor);
int Map_ZoomTimed(int32_t id, double factor, int32_t steps);
int Map_ZoomAt(int32_t id, double factor, const GeoPoint* point, int32_t steps, int32_t animate);
int Map_ZoomToStop(int32_t id, const StopRecord* stop);
int Map_MoveWorldPointToScreen(int32_t id, const GeoPoint* world, const GeoPoint* screen);
int Map_GetPerspective(int32_t id, double* out);
int Map_GetConvergence(int32_t id, double* out);
int Map_Is3D(int32_t id);
int Map_SetPerspective(int32_t id, double pitch);
int Map_SetConvergence(int32_t id, double convergence);
// Whether the maps draw through OpenGL ES (the pan step is then a fixed 5 %); no such back end yet.
bool Map_UsesOpenGL();
int Map_GetZoomLevel(int32_t id, int32_t* outLevel, int32_t* outOffset);
int Map_SetViewFlags(int32_t id, uint32_t mask, uint32_t values);
int Map_SetPhotoNavLocation(int32_t id, int32_t x, int32_t y);

// 1 when both coordinates are equal.
inline int PointEquals(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y ? 1 : 0;
}

// ---- framing a trip's route (MapZoomToRoute.cpp) ----
class CTrip;

// Where framing a route gets the trip and the installed region; null members mean the program's own
// (the trip manager, the region tables).
struct MapZoomToRouteSources {
    void* ctx = nullptr;
    CTrip* (*trip)(void* ctx, int32_t tripId) = nullptr;
    int32_t (*region)(void* ctx) = nullptr;
};

// Frames the trip north up: 1.2 times the width and 1.3 times the height of the bounds the map's
// "Route" drawer holds for it; a single stop is zoomed to, no stop shows the installed region. Nothing
// for a 3D map, a missing map or drawer, or a route not held.
void MapControl_ZoomToRoute(MapModule& module, int32_t id, int32_t tripId,
                            const MapZoomToRouteSources* sources = nullptr);
void Map_ZoomToRoute(int32_t id, int32_t tripId);

// ---- what the screens' map windows ask (MapControlWindow.cpp) ----
// The map opens at "User Settings\MapDefault2DZoomRadiusx100" (radius in miles × 100) about its centre;
// nothing for a value of 0 or less. -1001, -1007, -1029 before a centre.
int MapControl_SetDefaultZoom(MapModule& module, int32_t id);
// The map's screen rectangle; -1026 while a frame is being drawn or the window resized.
int MapControl_GetViewport(MapModule& module, int32_t id, Rect* out);
// A two-finger gesture message (1055 start, 1057 end) to the map; 0 for a missing map.
intptr_t MapControl_SendGesture(MapModule& module, int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);
int Map_SetDefaultZoom(int32_t id);
int Map_GetViewport(int32_t id, Rect* out);
intptr_t Map_SendGesture(int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The screens' answer to what the touch handler reports of a map (message, the record's value or
// null): 1 handled, 0 not. One for the program; null removes it.
using MapMouseCallback = int (*)(uint32_t message, const int32_t* value);
void Map_SetMouseCallback(MapMouseCallback callback);
MapMouseCallback Map_GetMouseCallback();
// What the touch handler calls; 0 without a callback.
int Map_ReportMouse(uint32_t message, const int32_t* value);
