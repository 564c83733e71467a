// A guidance map that only counts the refresh marks it gets, by id, for the tests of what redraws the
// guidance map.
#pragma once

#include <cstdint>
#include <vector>

#include "guidance/GuidanceMapPort.h"

namespace guidancetest {

// The answers are fixed and need no map behind them: the setters change nothing, and the queries
// that return false leave their out parameters unwritten, so a caller has to check the result
// before reading them.
class DirtyPort : public GuidanceMapPort {
public:
    bool GetScreenSize(int32_t, int32_t*, int32_t*) override { return false; }
    bool Is3D(int32_t) override { return false; }
    bool Centered(int32_t) override { return true; }
    bool Dragged(int32_t) override { return false; }
    void ClearDragged(int32_t) override {}
    // Keeps the order of the calls and any repeats: marking id 2 twice gives two entries.
    void MarkDirty(int32_t id) override { dirty.push_back(id); }
    void ClearToolTip(int32_t) override {}
    int SetHeading(int32_t, double) override { return 0; }
    int SetCenter(int32_t, const GeoPoint*, float) override { return 0; }
    int Zoom(int32_t, double) override { return 0; }
    int MoveWorldPointToScreen(int32_t, GeoPoint, GeoPoint) override { return 0; }
    bool GetExtent(int32_t, Rect*) override { return false; }
    void SetExtent(int32_t, const Rect&) override {}
    bool IsWidthUnder15Miles(int32_t, int32_t) override { return true; }
    int SetRegionLimits(int32_t, int32_t) override { return -1; }
    int SetViewFlags(int32_t, uint32_t, uint32_t) override { return 0; }
    int32_t ChevronHeight(int32_t) override { return 0; }
    int32_t ArrowLength(int32_t) override { return 0; }
    void DisplayLayout(int32_t* layoutClass, char* suffix, int32_t capacity) override {
        *layoutClass = 0;
        // Even an empty suffix needs room for its terminator; with capacity 0 the buffer stays
        // untouched.
        if (capacity > 0) suffix[0] = 0;
    }
    // Grows over the port's life; a test that checks several steps clears it between them.
    std::vector<int32_t> dirty;
};

} // namespace guidancetest
