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
