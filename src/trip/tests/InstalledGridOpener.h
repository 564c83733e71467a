// The trip's grid opener over the map set a test installed: the fixture names its set through
// Installed() while it runs (null when it ends) and hands Open wherever a grid opener is asked for.
// Without a set every grid is missing.
#pragma once

#include <cstdint>

#include "grid/GridRef.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "trip/TripGrid.h"

namespace routetest {

struct InstalledGridOpener {
    static testsupport::InstalledMapSet*& Installed() {
        static testsupport::InstalledMapSet* installed = nullptr;
        return installed;
    }
    static int Open(uint32_t gridId, GridRef& ref) {
        if (!Installed()) return kGridNotDone;
        ref = Installed()->Grid(gridId);
        return ref.HasGrid() ? kGridDone : kGridNotDone;
    }
};

} // namespace routetest
