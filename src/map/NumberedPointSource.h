// Points the map draws numbered, read from a source that another module owns (the candidate
// locations of an address choice). The map reads the points between LockPoints and UnlockPoints, so
// that the owner may rebuild them on its own thread meanwhile.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"

class NumberedPointSource {
public:
    // Point i in micro-degrees; an index past the end reads the default {0, 0}.
    virtual GeoPoint PointAt(uint32_t i) const = 0;
    virtual uint32_t PointCount() const = 0;
    virtual void LockPoints() = 0;
    virtual void UnlockPoints() = 0;

protected:
    ~NumberedPointSource() = default;
};

// Hands source (null: none) to the map's "NumberedPointDrawer" and shows or hides it. 0, or a map code:
// -1001 no such map, -1007 no view, -1011 the map has no such drawer.
int Map_SetNumberedPoints(int32_t map, NumberedPointSource* source);
