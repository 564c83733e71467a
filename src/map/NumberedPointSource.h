// Points the map draws numbered (the candidate locations of an address choice, the results of a
// search), read from a list another module owns. Only the interface lives here, so that the owners
// (the geocoder, the POI lists) need not see the map's drawers.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"

struct MapHitInfo;

// What a result list offers the drawer. Lists fill on worker threads while the map draws, so the
// drawer reads only between Lock and Unlock, and bounds every index by the count it read there.
class NumberedPointSource {
public:
    virtual ~NumberedPointSource() = default;
    // The world point (micro-degrees) of entry index; non-zero when there is one. context: what the
    // drawer is drawing with (a MapContext), or null.
    virtual int GetPoint(GeoPoint* out, int32_t index, void* context) = 0;
    virtual int32_t GetCount() = 0;
    // -1 when none.
    virtual int32_t GetCurrent() = 0;
    virtual void SetCurrent(int32_t index) = 0;
    // argument: the drawer's context, or the rectangle being filled.
    virtual void Lock(void* argument) = 0;
    virtual void Unlock() = 0;
    // A non-zero kind mask when taps at the point are to be tested.
    virtual uint32_t AcceptsTap(RectPoint point, MapHitInfo* result, uint32_t flags) = 0;
    // What a tap on entry index at screen height y reports.
    virtual uint32_t TapResult(int32_t index, int32_t y) = 0;
};

// Hands source (null: none) to the map's "NumberedPointDrawer", which shows it or hides without one; 1
// in every case (NumberedPointDrawer.h has the form over a given instance list).
int32_t Map_SetNumberedPoints(int32_t map, NumberedPointSource* source);
